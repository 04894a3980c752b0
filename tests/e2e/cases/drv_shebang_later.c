// Only a file's first line may name its interpreter: here "#!" is script text.
print 1;
#!/usr/bin/env runner64
print 2;
