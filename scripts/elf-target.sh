# SPDX-License-Identifier: ISC
# shellcheck shell=bash
# Sourced by check-elf.sh and check-abi.sh: the name of the target an ELF
# object is built for, read from its header with the host's readelf, and
# the same name for what a caller passes (a Debian architecture, a CMake
# processor or uname -m). Names: x86_64, aarch64, i386, armhf, armel,
# mipsel, mips64el, ppc64el, s390x; anything else is "unknown".

# elf_target FILE
elf_target() {
  local header machine class data flags
  header=$(readelf -hW "$1")
  machine=$(sed -n 's/^ *Machine: *//p' <<<"$header")
  class=$(sed -n 's/^ *Class: *//p' <<<"$header")
  data=$(sed -n 's/^ *Data: *//p' <<<"$header")
  flags=$(sed -n 's/^ *Flags: *//p' <<<"$header")
  case $machine,$class,$data in
    "Advanced Micro Devices X86-64",ELF64,*little*) echo x86_64 ;;
    AArch64,ELF64,*little*) echo aarch64 ;;
    "Intel 80386",ELF32,*) echo i386 ;;
    ARM,ELF32,*little*)
      # The two Debian ports differ in the float ABI, not the machine.
      case $flags in
        *hard-float*) echo armhf ;;
        *soft-float*) echo armel ;;
        *)
          # A relocatable object says it only in its build attributes.
          case $(readelf -AW "$1" | sed -n 's/^ *Tag_ABI_VFP_args: *//p') in
            "VFP registers") echo armhf ;;
            "") echo armel ;;
            *) echo unknown ;;
          esac
          ;;
      esac
      ;;
    "MIPS R3000",ELF32,*little*) echo mipsel ;;
    "MIPS R3000",ELF64,*little*) echo mips64el ;;
    PowerPC64,ELF64,*little*) echo ppc64el ;;
    "IBM S/390",ELF64,*big*) echo s390x ;;
    *) echo unknown ;;
  esac
}

# target_name NAME
target_name() {
  case $1 in
    x86_64 | amd64) echo x86_64 ;;
    aarch64 | arm64) echo aarch64 ;;
    i386 | i486 | i586 | i686) echo i386 ;;
    armhf | armv7l | armv7hl) echo armhf ;;
    armel | armv4tl | armv5tel | armv5tejl) echo armel ;;
    mipsel | mips) echo mipsel ;;
    mips64el | mips64) echo mips64el ;;
    ppc64el | ppc64le) echo ppc64el ;;
    s390x) echo s390x ;;
    *) echo unknown ;;
  esac
}

# branch_notes TARGET NOTES: the branch-protection features TARGET's code
# must be marked with (IBT and SHSTK on x86_64, BTI and PAC on AArch64;
# none elsewhere), one line each: "FEATURE yes" when NOTES (readelf -n's
# output) has it, else "FEATURE no FEATURES-FOUND". A static or shared
# link keeps a feature only when every input has it.
branch_notes() {
  local features required=() feature
  case $1 in
    x86_64)
      features=$(sed -n 's/.*x86 feature: *//p' <<<"$2")
      required=(IBT SHSTK)
      ;;
    aarch64)
      features=$(sed -n 's/.*AArch64 feature: *//p' <<<"$2")
      required=(BTI PAC)
      ;;
  esac
  for feature in ${required[@]+"${required[@]}"}; do
    if grep -Eq "(^|[ ,])$feature(,|\$)" <<<"$features"; then
      echo "$feature yes"
    else
      echo "$feature no ${features:-none}"
    fi
  done
}
