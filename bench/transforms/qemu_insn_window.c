/* SPDX-License-Identifier: ISC */
/* A qemu-user TCG plugin that counts the guest instructions executed inside
 * the windows a program marks (insn_window.h), so that work on an emulated
 * architecture is measured in instructions, which the emulator does not
 * distort, instead of in time, which it does.
 *   qemu-aarch64 -plugin ./libqemu_insn_window.so,out=FILE PROGRAM...
 * writes "window N INSTRUCTIONS" to FILE (standard error without out=) for
 * every window closed, in the order they close.
 *
 * Debian's qemu-user exports the plugin interface (qemu_plugin_* symbols,
 * interface version 1 in QEMU 7.2) but ships no header for it, so the few
 * declarations used are written out here; qemu refuses a plugin whose
 * version it does not support, so a mismatch fails loudly, not silently.
 *
 * Counting: every translated block adds its instruction count to one
 * counter when it starts, inline in the generated code. A block ends at a
 * system call, so at each mark the counter holds exactly what ran before it. */
#include <stdbool.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include "insn_window.h"

typedef uint64_t qemu_plugin_id_t;
struct qemu_plugin_tb;

typedef struct {
    const char *target_name;
    struct {
        int min;
        int cur;
    } version;
    bool system_emulation;
    union {
        struct {
            int smp_vcpus;
            int max_vcpus;
        } system;
    };
} qemu_info_t;

enum qemu_plugin_op { QEMU_PLUGIN_INLINE_ADD_U64 };

typedef void (*qemu_plugin_vcpu_tb_trans_cb_t)(qemu_plugin_id_t id, struct qemu_plugin_tb *tb);
typedef void (*qemu_plugin_vcpu_syscall_cb_t)(qemu_plugin_id_t id, unsigned int vcpu_index,
                                              int64_t num, uint64_t a1, uint64_t a2, uint64_t a3,
                                              uint64_t a4, uint64_t a5, uint64_t a6, uint64_t a7,
                                              uint64_t a8);
typedef void (*qemu_plugin_udata_cb_t)(qemu_plugin_id_t id, void *userdata);

void qemu_plugin_register_vcpu_tb_trans_cb(qemu_plugin_id_t id, qemu_plugin_vcpu_tb_trans_cb_t cb);
size_t qemu_plugin_tb_n_insns(const struct qemu_plugin_tb *tb);
void qemu_plugin_register_vcpu_tb_exec_inline(struct qemu_plugin_tb *tb, enum qemu_plugin_op op,
                                              void *ptr, uint64_t imm);
void qemu_plugin_register_vcpu_syscall_cb(qemu_plugin_id_t id, qemu_plugin_vcpu_syscall_cb_t cb);
void qemu_plugin_register_atexit_cb(qemu_plugin_id_t id, qemu_plugin_udata_cb_t cb, void *userdata);

__attribute__((visibility("default"))) int qemu_plugin_version = 1;

/* The benchmark programs are single-threaded: one counter suffices. */
static uint64_t executed;
static uint64_t opened_at[INSN_WINDOW_MAX + 1];
static FILE *out;

/* The number of write(2) for the guest; 64 is the asm-generic one of
 * AArch64, RISC-V and LoongArch. Only AArch64 is in use so far. */
static int64_t write_number(const char *target)
{
    static const struct {
        const char *target;
        int64_t number;
    } kOthers[] = {{"x86_64", 1}, {"i386", 4},  {"arm", 4},     {"armeb", 4},
                   {"ppc", 4},    {"ppc64", 4}, {"mips", 4004}, {"mipsel", 4004}};
    for (size_t i = 0; i < sizeof kOthers / sizeof kOthers[0]; ++i)
        if (strcmp(target, kOthers[i].target) == 0)
            return kOthers[i].number;
    return 64;
}
static int64_t write_syscall;

static void on_translate(qemu_plugin_id_t id, struct qemu_plugin_tb *tb)
{
    (void)id;
    qemu_plugin_register_vcpu_tb_exec_inline(tb, QEMU_PLUGIN_INLINE_ADD_U64, &executed,
                                             qemu_plugin_tb_n_insns(tb));
}

static void on_syscall(qemu_plugin_id_t id, unsigned int vcpu, int64_t num, uint64_t a1,
                       uint64_t a2, uint64_t a3, uint64_t a4, uint64_t a5, uint64_t a6, uint64_t a7,
                       uint64_t a8)
{
    (void)id, (void)vcpu, (void)a2, (void)a4, (void)a5, (void)a6, (void)a7, (void)a8;
    /* Descriptor -1 as a 64-bit or a 32-bit register. */
    if (num != write_syscall || (a1 != UINT64_MAX && a1 != UINT32_MAX) ||
        (a3 & INSN_WINDOW_TAG_MASK) != INSN_WINDOW_TAG)
        return;
    const unsigned window = (unsigned)(a3 & ~INSN_WINDOW_TAG_MASK) >> 1;
    if (a3 & 1)
        fprintf(out, "window %u %llu\n", window,
                (unsigned long long)(executed - opened_at[window]));
    else
        opened_at[window] = executed;
}

static void on_atexit(qemu_plugin_id_t id, void *userdata)
{
    (void)id, (void)userdata;
    fflush(out);
    if (out != stderr)
        fclose(out);
}

__attribute__((visibility("default"))) int
qemu_plugin_install(qemu_plugin_id_t id, const qemu_info_t *info, int argc, char **argv)
{
    out = stderr;
    for (int i = 0; i < argc; ++i)
        if (strncmp(argv[i], "out=", 4) == 0 && (out = fopen(argv[i] + 4, "w")) == NULL)
            return -1;
    write_syscall = write_number(info->target_name);
    qemu_plugin_register_vcpu_tb_trans_cb(id, on_translate);
    qemu_plugin_register_vcpu_syscall_cb(id, on_syscall);
    qemu_plugin_register_atexit_cb(id, on_atexit, NULL);
    return 0;
}
