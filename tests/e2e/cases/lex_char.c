// Character literals are the character's code; the escapes \n \t \r \0 \\
// \' \" and \xHH; a key compares with the literal of its character.
print 'A';
print 'z' - 'a';
print ' ';
print '"';
print '\n';
print '\t';
print '\r';
print '\0';
print '\\';
print '\'';
print '\"';
print '\x41';
print '\xfF';
k = 'q';
if (k == 'q') { print 1; }
int s[3] = { 'a', 'b', 'c' };
print s[2];
print '0' + 9;
