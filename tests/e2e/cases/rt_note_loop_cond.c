// A fault in a loop's condition is noted at the condition, on the first
// test as on every later one, and between the copies of an unrolled loop.
b = 0;
while (5 / b) { }
