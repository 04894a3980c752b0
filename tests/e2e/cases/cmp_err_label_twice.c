// A label written twice in one text is an error; nothing runs.
print 1;
if (y) { D: goto D; } G: g0[3]; C: if (x) goto C; G:
