// The names of the compiler's temporaries are ordinary variables to a
// script: they start at 0 and keep their values.
print _t9;
_t3 = 4; print _t3 + 1;
_t0 = 2; _t0 = _t0 * 3; print _t0;
for (_t5 = 0; _t5 < 3; _t5++) { _t6 = _t6 + _t5; }
print _t6;
