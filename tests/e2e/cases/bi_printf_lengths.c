// printf: the length modifiers l, ll, z, j and t before d i u x X o are read and change nothing
// (every conversion takes the whole word), with flags, widths and precisions; one row per case.
printf("[%ld] [%li] [%lu] [%lx] [%lX]\n", -5, -6, 7, 255, 255);
printf("[%lo] [%llo] [%zx] [%jX] [%ti]\n", 8, 8, 255, 255, -9);
printf("[%lld] [%lli] [%llu] [%llx] [%llX]\n", -5, 6, 7, 255, 255);
printf("[%zu] [%zd] [%jd] [%ju] [%td]\n", 1, -2, 3, 4, -5);
printf("[%5ld] [%-5lu] [%05lld] [%+ld] [%.3zu]\n", 42, 42, 42, 42, 7);
printf("[%ld] [%lu] [%llx]\n", -1, -1, -1);
n = 0; for (i = 0; i < 10; i++) n += i;
printf("sum %lu of %zu\n", n, i);
f = "[%ld|%llu]\n";
printf(f, 3, 4);
