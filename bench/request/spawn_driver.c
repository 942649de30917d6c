/* SPDX-License-Identifier: ISC */
/* Per-request cost of CGI programs: forks, execs and waits for each program
 * in turn, rounds times (the order rotates every round so neither always
 * runs first), and prints each one's median wall time from fork to reaped
 * child and its ratio to the first program's.
 *   spawn_driver ROUNDS BASELINE PROGRAM...
 * The children get REQUEST_METHOD=GET and QUERY_STRING=name=World&x=1 and
 * write to /dev/null; any failing child ends the run. */
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

enum { kMaxPrograms = 8 };

static long long now_ns(void)
{
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (long long)t.tv_sec * 1000000000LL + t.tv_nsec;
}

static long long run_once(const char *program, int devnull)
{
    char *const argv[] = {(char *)program, NULL};
    char *const envp[] = {"REQUEST_METHOD=GET", "QUERY_STRING=name=World&x=1",
                          "GATEWAY_INTERFACE=CGI/1.1", NULL};
    const long long start = now_ns();
    const pid_t pid = fork();
    if (pid < 0)
        return -1;
    if (pid == 0) {
        dup2(devnull, STDOUT_FILENO);
        execve(program, argv, envp);
        _exit(127);
    }
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return -1;
    return now_ns() - start;
}

static int by_value(const void *a, const void *b)
{
    const long long x = *(const long long *)a, y = *(const long long *)b;
    return (x > y) - (x < y);
}

int main(int argc, char **argv)
{
    if (argc < 4 || argc - 2 > kMaxPrograms) {
        fprintf(stderr, "usage: spawn_driver ROUNDS BASELINE PROGRAM...\n");
        return 2;
    }
    const long rounds = strtol(argv[1], NULL, 10);
    if (rounds < 1 || rounds > 1000000) {
        fprintf(stderr, "spawn_driver: ROUNDS must be 1..1000000\n");
        return 2;
    }
    const int programs = argc - 2;
    const int devnull = open("/dev/null", O_WRONLY);
    if (devnull < 0)
        return 1;
    long long *times[kMaxPrograms];
    for (int p = 0; p < programs; ++p) {
        times[p] = calloc((size_t)rounds, sizeof **times);
        if (times[p] == NULL)
            return 1;
        if (run_once(argv[2 + p], devnull) < 0) { /* warm the page cache */
            fprintf(stderr, "spawn_driver: %s failed\n", argv[2 + p]);
            return 1;
        }
    }
    for (long r = 0; r < rounds; ++r) {
        for (int k = 0; k < programs; ++k) {
            const int p = (int)((r + k) % programs);
            times[p][r] = run_once(argv[2 + p], devnull);
            if (times[p][r] < 0) {
                fprintf(stderr, "spawn_driver: %s failed\n", argv[2 + p]);
                return 1;
            }
        }
    }
    long long median[kMaxPrograms];
    for (int p = 0; p < programs; ++p) {
        qsort(times[p], (size_t)rounds, sizeof **times, by_value);
        median[p] = times[p][rounds / 2];
        printf("%s median_ns=%lld ratio=%.4f\n", argv[2 + p], median[p],
               (double)median[p] / (double)median[0]);
        free(times[p]);
    }
    close(devnull);
    return 0;
}
