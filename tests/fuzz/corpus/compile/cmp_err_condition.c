// A failing loop condition stops the statement with the syntax error.
for (i = 0; i < ; i++) { print i; }
