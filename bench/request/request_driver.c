/* SPDX-License-Identifier: ISC */
/* Per-request cost of CGI programs that give the same answer: forks, execs
 * and waits for each program ROUNDS times, the programs in a new shuffled
 * order every round (a fixed-seed generator, so runs are alike), and
 * prints for each the median wall time from fork to reaped child, its
 * ratio to the first program's, and the median page faults of the child
 * (minor and major, from wait4).
 *   request_driver ROUNDS BASELINE PROGRAM...
 * The children get REQUEST_METHOD=GET and QUERY_STRING=name=World&x=1 and
 * write to /dev/null; a child that fails or answers differently from the
 * first program's warm-up run ends the run. */
#define _GNU_SOURCE
#include <fcntl.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

enum { kMaxPrograms = 8, kAnswerBytes = 256 };

static char *const child_env[] = {"REQUEST_METHOD=GET", "QUERY_STRING=name=World&x=1",
                                  "GATEWAY_INTERFACE=CGI/1.1", NULL};

static long long now_ns(void)
{
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (long long)t.tv_sec * 1000000000LL + t.tv_nsec;
}

/* One request: the wall time, or -1 when the child failed; its faults. */
static long long run_once(const char *program, int out, long *faults)
{
    char *const argv[] = {(char *)program, NULL};
    const long long start = now_ns();
    const pid_t pid = fork();
    if (pid < 0)
        return -1;
    if (pid == 0) {
        dup2(out, STDOUT_FILENO);
        execve(program, argv, child_env);
        _exit(127);
    }
    int status = 0;
    struct rusage usage;
    if (wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return -1;
    const long long elapsed = now_ns() - start;
    *faults = usage.ru_minflt + usage.ru_majflt;
    return elapsed;
}

/* The program's answer, from a run into a temporary file. */
static size_t answer_of(const char *program, char *answer)
{
    char path[] = "/tmp/request_driver.XXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0)
        return 0;
    unlink(path);
    long faults = 0;
    ssize_t got = -1;
    if (run_once(program, fd, &faults) >= 0)
        got = pread(fd, answer, kAnswerBytes, 0);
    close(fd);
    return got > 0 ? (size_t)got : 0;
}

static int by_value(const void *a, const void *b)
{
    const long long x = *(const long long *)a, y = *(const long long *)b;
    return (x > y) - (x < y);
}

static uint64_t next_random(uint64_t *state)
{
    *state ^= *state << 13;
    *state ^= *state >> 7;
    *state ^= *state << 17;
    return *state;
}

int main(int argc, char **argv)
{
    if (argc < 4 || argc - 2 > kMaxPrograms) {
        fprintf(stderr, "usage: request_driver ROUNDS BASELINE PROGRAM...\n");
        return 2;
    }
    const long rounds = strtol(argv[1], NULL, 10);
    if (rounds < 1 || rounds > 1000000) {
        fprintf(stderr, "request_driver: ROUNDS must be 1..1000000\n");
        return 2;
    }
    const int programs = argc - 2;
    const int devnull = open("/dev/null", O_WRONLY);
    if (devnull < 0)
        return 1;

    char expected[kAnswerBytes], answer[kAnswerBytes];
    const size_t expected_size = answer_of(argv[2], expected);
    long long *times[kMaxPrograms], *faults[kMaxPrograms];
    for (int p = 0; p < programs; ++p) {
        times[p] = calloc((size_t)rounds, sizeof **times);
        faults[p] = calloc((size_t)rounds, sizeof **faults);
        if (times[p] == NULL || faults[p] == NULL)
            return 1;
        const size_t size = answer_of(argv[2 + p], answer); /* also warms the page cache */
        if (expected_size == 0 || size != expected_size || memcmp(answer, expected, size) != 0) {
            fprintf(stderr, "request_driver: %s failed or answered differently from %s\n",
                    argv[2 + p], argv[2]);
            return 1;
        }
    }

    int order[kMaxPrograms];
    uint64_t state = 0x9e3779b97f4a7c15u;
    for (long r = 0; r < rounds; ++r) {
        for (int k = 0; k < programs; ++k)
            order[k] = k;
        for (int k = programs - 1; k > 0; --k) {
            const int j = (int)(next_random(&state) % (uint64_t)(k + 1));
            const int t = order[k];
            order[k] = order[j];
            order[j] = t;
        }
        for (int k = 0; k < programs; ++k) {
            const int p = order[k];
            long child_faults = 0;
            times[p][r] = run_once(argv[2 + p], devnull, &child_faults);
            faults[p][r] = child_faults;
            if (times[p][r] < 0) {
                fprintf(stderr, "request_driver: %s failed\n", argv[2 + p]);
                return 1;
            }
        }
    }

    long long median[kMaxPrograms];
    for (int p = 0; p < programs; ++p) {
        qsort(times[p], (size_t)rounds, sizeof **times, by_value);
        qsort(faults[p], (size_t)rounds, sizeof **faults, by_value);
        median[p] = times[p][rounds / 2];
        printf("%s median_ns=%lld ratio=%.4f faults=%lld\n", argv[2 + p], median[p],
               (double)median[p] / (double)median[0], faults[p][rounds / 2]);
        free(times[p]);
        free(faults[p]);
    }
    close(devnull);
    return 0;
}
