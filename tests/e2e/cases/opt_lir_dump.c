// codedump 3 prints the optimizing tier's lower-level code after every
// pass, and runs nothing: here the product of the constant k folds to 21
// (fold) and the remainder by 4 of a counter from 0 becomes a mask
// (reduce), in 64-bit code its 32-bit form, since the counter fits 32 bits
// (narrow). The interpreter prints nothing.
optlevel 2;
codedump 3;
s = 0;
k = 3;
for (i = 0; i < 10; i++) { s = s + i % 4 + k * 7; }
print s;
