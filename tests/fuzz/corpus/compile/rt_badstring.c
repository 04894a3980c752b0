// prints of a value that is no string is caught as an invalid access.
prints "before";
prints 1;
prints "after";
