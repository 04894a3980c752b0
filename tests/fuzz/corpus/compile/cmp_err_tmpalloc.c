// An expression that needs eleven temporaries at once.
a = 1;
x = -a + (-a + (-a + (-a + (-a + (-a + (-a + (-a + (-a + (-a + (-a))))))))));
print x;
