// More than 99 nested blocks fail the compilation.
if (1) {
if (1) {
if (1) {
if (1) {
if (1) {
if (1) {
if (1) {
if (1) {
if (1) {
if (1) {
if (1) {
if (1) {
if (1) {
if (1) {
if (1) {
if (1) {
if (1) {
if (1) {
if (1) {
if (1) {
if (1) {
if (1) {
if (1) {
if (1) {
if (1) {
if (1) {
if (1) {
if (1) {
if (1) {
if (1) {
if (1) {
if (1) {
if (1) {
if (1) {
if (1) {
if (1) {
if (1) {
if (1) {
if (1) {
if (1) {
if (1) {
if (1) {
if (1) {
if (1) {
if (1) {
if (1) {
if (1) {
if (1) {
if (1) {
if (1) {
if (1) {
if (1) {
if (1) {
if (1) {
if (1) {
if (1) {
if (1) {
if (1) {
if (1) {
if (1) {
if (1) {
if (1) {
if (1) {
if (1) {
if (1) {
if (1) {
if (1) {
if (1) {
if (1) {
if (1) {
if (1) {
if (1) {
if (1) {
if (1) {
if (1) {
if (1) {
if (1) {
if (1) {
if (1) {
if (1) {
if (1) {
if (1) {
if (1) {
if (1) {
if (1) {
if (1) {
if (1) {
if (1) {
if (1) {
if (1) {
if (1) {
if (1) {
if (1) {
if (1) {
if (1) {
if (1) {
if (1) {
if (1) {
if (1) {
// This opens the hundredth nested block, the first one past the limit of 99. Taking out a single
// level would keep the text within the limit, and the case would no longer reach the error.
if (1) {
// Each condition around this is the constant 1, so a 1 in the output would mean the text was
// accepted.
print 1;
}
}
}
}
}
}
}
}
}
}
}
}
}
}
}
}
}
}
}
}
}
}
}
}
}
}
}
}
}
}
}
}
}
}
}
}
}
}
}
}
}
}
}
}
}
}
}
}
}
}
}
}
}
}
}
}
}
}
}
}
}
}
}
}
}
}
}
}
}
}
}
}
}
}
}
}
}
}
}
}
}
}
}
}
}
}
}
}
}
}
}
}
}
}
}
}
}
}
}
}
