// printf: every conversion with the flags, widths and precisions, on the whole word, one row per case; %s through the guarded read; a format held in a variable; the escapes of the format.
printf("[%d] [%i] [%u] [%x] [%X]\n", 42, -42, 42, 255, 255);
printf("[%o] [%c] [%s] [%%] [%d%%]\n", 8, 65, "text", 50);
printf("[%5d] [%-5d] [%05d] [%+d] [% d]\n", 42, 42, 42, 42, 42);
printf("[%+d] [% d] [%-+6d] [%+05d] [%.3d]\n", -7, -7, 7, 7, 7);
printf("[%8.3d] [%-8.3x] [%.0d] [%X]\n", -5, 255, 0, 48879);
printf("[%6s] [%-6s] [%.2s] [%6.2s] [%3c]\n", "ab", "ab", "abcdef", "abcdef", 66);
printf("[%d] [%u] [%x] [%o]\n", -1, -1, -1, -1);
printf("[%d] [%x]\n", 65536 * 32768, 65536 * 65536);
printf("[%d] [%d]\n", 2147483647 + 1, 0 - 2147483647 - 1);
printf("no values\n");
printf("tab\there, backslash \\ and no newline");
printf("\n");
f = "[%d|%d]\n";
printf(f, 3, 4);
printf("%s\n", f);
printf("%d %d %d %d %d\n", 1, 2, 3, 4, 5);
