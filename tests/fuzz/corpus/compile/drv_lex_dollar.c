// A character that starts no token ends the run with status 1.
print $1;