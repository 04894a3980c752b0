// A lone "}" is no variable: "};" was once read as a variable named "}" and the script ran on.
x = 1;
};
print x;
