/* SPDX-License-Identifier: ISC */
/* Marks a window of a program's run for an instruction counter outside it.
 * The program makes a write(2) to descriptor -1 whose length names the
 * window and whether it opens or closes; natively that fails with EBADF and
 * does nothing, under qemu-user the counting plugin (qemu_insn_window.c)
 * sees the system call and records its count. Shared by both sides. */
#ifndef VELQUARIN_BENCH_INSN_WINDOW_H
#define VELQUARIN_BENCH_INSN_WINDOW_H

/* Length = INSN_WINDOW_TAG | window << 1 | (1 when it closes). */
#define INSN_WINDOW_TAG 0x7E110000u
#define INSN_WINDOW_TAG_MASK 0xFFFF0000u
#define INSN_WINDOW_MAX 0x7FFFu

#endif
