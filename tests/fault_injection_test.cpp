// SPDX-License-Identifier: ISC
// Faults at the CGI boundary, one table by call. Each row names a fault that
// a server, a client or the machine can bring (signals, non-blocking
// descriptors, full or closed descriptors, terminals, sockets, files, bytes
// stdio has already buffered, refused allocations), states the sound
// outcome and checks it in a forked child whose descriptors and signal
// dispositions are its own. Nothing the library does may depend on the
// fault: the same result, the same bytes, or an honest failure.
#include <algorithm>
#include <climits>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>
#if __has_include(<valgrind/memcheck.h>)
#include <valgrind/memcheck.h>
#else
#define VALGRIND_MAKE_MEM_DEFINED(address, length) static_cast<void>(0)
#endif

#include <gtest/gtest.h>

#include "io/stdio_access.h"
#include "support/cancelled_thread.h"
#include "support/child_process.h"
#include "support/child_report.h"
#include "support/cxx_print.h"
#include "support/descriptors.h"
#include "support/escape_bytes.h"
#include "support/interruptions.h"
#include "support/leak_check.h"
#include "support/replaced_stdout.h"
#include "support/stdout_capture.h"
#include "velquarin-web.h"
#include "velquarin.h"

#if VELQUARIN_TEST_ALLOCATOR_FRONT
#include "support/allocator_front.h"
#include "support/release_audit.h"
#endif

namespace {

using namespace std::chrono_literals;
using velquarin_test::bytes_field;
using velquarin_test::ChildOutcome;
using velquarin_test::ChildReport;
using velquarin_test::Interruptions;
using velquarin_test::Interrupts;
using velquarin_test::text_field;

// ---- The table's vocabulary ----------------------------------------------------

enum class Calls {
    BodyStage,    // cgi_request_read_restricted, any method, the row's limit
    Prints,       // every cgi_response_* call that prints, and the program's own stdio text
    WholeRequest, // read, parse, lookups, the three cgi_util_str_*, forms, cookies, every print,
                  // free
    Multipart,    // read, the companion's multipart parse, its parts, both releases
    // A thread blocked in a call is cancelled and joined; then the main
    // thread uses stdout and stdin. fd 0 and fd 1 are the child's own pipes.
    CancelledInPrints,    // in each print, on a full pipe
    CancelledInBodyStage, // in the body stage, half the body in, on an empty pipe
    CancelledHoldingLock, // the control: blocked with stdout locked by flockfile alone
};

// What fd 0 is. A pipe is fed by the parent, the rest are set up by the child.
// On a canonical pty the client presses the end-of-file key twice halfway
// through the body: one read brings the first half, the next one nothing.
enum class Input { Pipe, NonBlockingPipe, RawPty, CanonicalPty, SocketPair, FileAtOffset, Closed };

// What fd 1 is. A pipe is read by the parent, at the row's pace. The last
// three assign stdout another stream and leave fd 1 the parent's pipe
// (OtherDescriptor moves it to fd 5 and closes fd 1).
enum class Output {
    Pipe,
    NonBlockingPipe,
    RawPty,
    DevFull,
    Closed,
    ReaderGone,
    RegularFile, // a new file, unlinked; its contents are read back by the child
    MemoryStream,
    OpenedFile,
    OtherDescriptor,
};

// How the body comes down a pipe.
enum class Arrival {
    AtOnce,       // one write: the body and the bytes after it
    InPieces,     // three pieces
    LastByteLate, // all but the last byte, then the last byte
    ByteByByte,   // one byte a write
};

// What the program itself did with stdin before the body stage.
enum class Prefetch {
    None,
    Peek,          // getc, then ungetc of the same byte
    OwnLine,       // fgets of a line of its own that came before the body
    PushBackOther, // getc, then ungetc of another byte (stdio's backup buffer)
    WideOnly,      // fwide(stdin, 1) and nothing read
    WidePeek,      // fwide(stdin, 1), getwc, then ungetwc of the same character
};

// Texts whose bytes cannot be mistaken for each other: the body uses upper
// case, digits and punctuation, what follows it lower case and spaces, so a
// body byte found in stdio's buffer is one that should not be there.
constexpr std::string_view kAfter = "next request bytes";
constexpr std::string_view kFilePrefix = "bytes before the file offset\n";
constexpr std::string_view kOwnLine = "a line the program read itself\n";
constexpr char kOtherByte = '?'; // read and replaced by PushBackOther
// The program's own stdio output, waiting in stdout's buffer for a print.
constexpr std::string_view kOwnText = "program's own stdio text; ";
// On a wide stdout: within glibc's buffer of characters, which holds as
// many as its byte buffer holds bytes (4096 on a pipe), so that stdio keeps
// them all for the print instead of writing them itself.
constexpr std::size_t kWideOwnTextSize = 4000;
// In the half of the body that comes before a cancellation.
constexpr std::string_view kCancelledSecret = "CANC3LL3D-S3CR3T";

std::string plain_body()
{
    return "PW=S3CR3T-P4SS%21&USER=ADM1N&NOTE=A+B%2BC";
}

// Numbered fields, so that a lost, doubled or moved piece shows.
std::string large_body(std::size_t size)
{
    std::string body;
    for (std::size_t i = 0; body.size() < size; ++i) {
        char field[32];
        std::snprintf(field, sizeof field, "K%06zu=V%06zu-XYZ&", i, i);
        body += field;
    }
    body.resize(size);
    return body;
}

std::string every_byte_value()
{
    std::string bytes;
    for (int c = 0; c < 256; ++c)
        bytes += static_cast<char>(c);
    return bytes;
}

struct Row {
    const char *fault; // the fault and where it strikes
    const char *sound; // the sound outcome, checked below from the fields after it
    Calls calls = Calls::BodyStage;

    // Standard input: the body, the bytes after it, and how they come.
    Input input = Input::Pipe;
    const char *method = "POST";
    std::string body = plain_body(); // what the client sends as the body
    std::size_t announced = 0;    // CONTENT_LENGTH when the client sends less; 0: the body's length
    std::int64_t limit = 4194304; // the restriction's max_content_length
    std::string after = std::string(kAfter);
    Arrival arrival = Arrival::AtOnce;
    std::chrono::milliseconds delay{0}; // before the first byte, once the child is ready
    std::chrono::milliseconds pause{0}; // between two pieces
    Prefetch prefetch = Prefetch::None;

    // Standard output and its reader.
    Output output = Output::Pipe;
    int pipe_size = 0;                         // a pipe's capacity (F_SETPIPE_SZ); 0: the default
    std::size_t reader_chunk = 65536;          // bytes the reader takes at a time
    std::chrono::milliseconds reader_pause{0}; // after each of them
    std::size_t long_print = 100000;           // bytes of the long print
    std::size_t own_text_before = 0;           // the print before which the program writes its own
    bool wide_stdout = false; // fwide(stdout, 1); the program's own text is written with fputws
    bool sigpipe_ignored = true;

    Interrupts interrupts = Interrupts::None;

    // The sound outcome.
    int result = CGI_REQUEST_OK; // of the body stage; on 0 the data is the body
    bool prints_fail = false;    // every print returns -1; else its count, every byte in order
    int killed_by = 0;           // the signal that must end the child; 0: it ends normally
    long peak_rss_below_mib = 0; // the body stage's peak resident size stays below; 0: not checked
};

// At least this many signals must have struck during the calls: five is the
// bound on empty reads, so a library that counted interruptions would fail.
constexpr int kLeastSignals = 5;

// ---- Every print, as the child makes it and the parent expects it --------------

struct Print {
    const char *call;
    std::function<int()> print;
    std::string text; // what it must write, and its count
};

// Lines that carry their number, so that a hole or a repeat shows.
std::string long_text(std::size_t size)
{
    std::string text;
    for (std::size_t line = 0; text.size() < size; ++line) {
        char buffer[80];
        std::snprintf(buffer, sizeof buffer, "line %07zu of the long print: %s\n", line,
                      "abcdefghijklmnopqrstuvwxyz");
        text += buffer;
    }
    text.resize(size);
    return text;
}

// The texts live as long as the prints that use them.
struct PrintTexts {
    std::string long_text;
    std::string escaped_source;
    std::string escaped;
    std::string cookie_value; // cookie-octets only
};

std::vector<Print> every_print(const PrintTexts &texts)
{
    return {
        {"cgi_response_print_status", [] { return cgi_response_print_status(nullptr); },
         "Status: 200 OK\r\n"},
        {"cgi_response_print_content_type",
         [] { return cgi_response_print_content_type("text/html; charset=utf-8"); },
         "Content-Type: text/html; charset=utf-8\r\n"},
        {"cgi_response_print_content_length",
         [] { return cgi_response_print_content_length(ULONG_MAX); },
         "Content-Length: " + std::to_string(ULONG_MAX) + "\r\n"},
        {"cgi_response_print_crlf", [] { return cgi_response_print_crlf(); }, "\r\n"},
        {"cgi_response_print of a long text",
         [&texts] { return cgi_response_print("%s", texts.long_text.c_str()); }, texts.long_text},
        {"cgi_response_print of a short format",
         [] { return cgi_response_print("<p>%d %s</p>\n", 42, "small"); }, "<p>42 small</p>\n"},
        {"cgi_response_print_html_escaped",
         [&texts] { return cgi_response_print_html_escaped(texts.escaped_source.c_str()); },
         texts.escaped},
        // The companion's header lines go out through the same writes.
        {"vq_response_print_header",
         [] { return vq_response_print_header("Cache-Control", "no-store"); },
         "Cache-Control: no-store\r\n"},
        {"vq_response_print_cookie",
         [&texts] {
             return vq_response_print_cookie("__Host-sid", texts.cookie_value.c_str(), nullptr);
         },
         "Set-Cookie: __Host-sid=" + texts.cookie_value +
             "; Path=/; Secure; HttpOnly; SameSite=Lax\r\n"},
        {"vq_response_print_cookie_deletion",
         [] { return vq_response_print_cookie_deletion("old", nullptr); },
         "Set-Cookie: old=; Expires=Thu, 01 Jan 1970 00:00:00 GMT; Max-Age=0; Path=/; Secure; "
         "HttpOnly; SameSite=Lax\r\n"},
    };
}

// Every print, and velquarin::response::print() of a long text with NUL
// and '%' bytes among it, which holds stdout's lock across its pieces.
std::vector<Print> every_print_and_cxx(const PrintTexts &texts)
{
    std::vector<Print> prints = every_print(texts);
    std::string text = texts.long_text;
    for (std::size_t i = 0; i < text.size(); i += 1000)
        text.replace(i, 2, std::string("%\0", 2));
    prints.push_back({"velquarin::response::print of a long text with NUL bytes",
                      [text] { return static_cast<int>(velquarin_test::cxx_print(text)); }, text});
    return prints;
}

PrintTexts response_texts(std::size_t long_print)
{
    return {long_text(long_print), "a<b & \"c\"\n", "a&lt;b &amp; &quot;c&quot;<br/>\n",
            "S3ss10n-t0k3n"};
}

// The program's own stdio text: on a wide stdout, numbered lines.
std::string own_text(const Row &row)
{
    if (!row.wide_stdout)
        return std::string(kOwnText);
    std::string text;
    for (int line = 0; text.size() < kWideOwnTextSize; ++line)
        text += "wide text line " + std::to_string(line) + "; ";
    text.resize(kWideOwnTextSize);
    return text;
}

// What the reader must get: every print's text, and the program's own
// stdio text where it wrote it, flushed by the print that follows.
std::string expected_output(const Row &row, const std::vector<Print> &prints)
{
    std::string text;
    for (std::size_t i = 0; i < prints.size(); ++i) {
        if (i == row.own_text_before)
            text += own_text(row);
        text += prints[i].text;
    }
    return text;
}

// ---- The child's side: standard input ----------------------------------------

// What the program's input stream holds, in order, before the body stage.
std::string stream_of(const Row &row)
{
    const std::string sent = row.body + row.after;
    switch (row.prefetch) {
    case Prefetch::None:
    case Prefetch::Peek:
    case Prefetch::WideOnly:
    case Prefetch::WidePeek:
        return sent;
    case Prefetch::OwnLine:
        return std::string(kOwnLine) + sent;
    case Prefetch::PushBackOther:
        return kOtherByte + sent.substr(1);
    }
    return sent;
}

// The descriptor a row's input keeps open besides fd 0 (a pty's master).
int prepare_input(const Row &row)
{
    switch (row.input) {
    case Input::Pipe:
        return -1;
    case Input::NonBlockingPipe:
        velquarin_test::set_nonblocking(STDIN_FILENO);
        return -1;
    case Input::RawPty:
        return velquarin_test::stdin_from_raw_pty(stream_of(row));
    case Input::CanonicalPty: {
        std::string typed = stream_of(row);
        typed.insert(row.body.size() / 2, 2, velquarin_test::kEndOfFileKey);
        return velquarin_test::stdin_from_canonical_pty(typed);
    }
    case Input::SocketPair:
        velquarin_test::stdin_from_socket_pair(stream_of(row));
        return -1;
    case Input::FileAtOffset:
        velquarin_test::stdin_from_file_at_offset(kFilePrefix, stream_of(row));
        return -1;
    case Input::Closed:
        ::close(STDIN_FILENO);
        return -1;
    }
    return -1;
}

void prefetch(const Row &row)
{
    char line[64];
    switch (row.prefetch) {
    case Prefetch::None:
        return;
    case Prefetch::Peek:
        std::ungetc(std::getc(stdin), stdin);
        return;
    case Prefetch::OwnLine:
        if (std::fgets(line, sizeof line, stdin) == nullptr)
            _exit(11);
        return;
    case Prefetch::PushBackOther:
        if (std::getc(stdin) != kOtherByte)
            _exit(11);
        std::ungetc(static_cast<unsigned char>(row.body[0]), stdin);
        return;
    case Prefetch::WideOnly:
        std::fwide(stdin, 1);
        return;
    case Prefetch::WidePeek:
        std::fwide(stdin, 1);
        std::ungetwc(std::getwc(stdin), stdin);
        return;
    }
}

bool wide_input(const Row &row)
{
    return row.prefetch == Prefetch::WideOnly || row.prefetch == Prefetch::WidePeek;
}

std::size_t count_in(const vq::io::Span &span, const bool (&wanted)[256])
{
    // Stdio fills little of a buffer of characters; what it never wrote is
    // undefined to memcheck and holds no body either way.
    VALGRIND_MAKE_MEM_DEFINED(span.begin, span.length);
    std::size_t count = 0;
    for (std::size_t i = 0; i < span.length; ++i)
        count += wanted[static_cast<unsigned char>(span.begin[i])];
    return count;
}

std::size_t count_in(const vq::io::StreamSpans &spans, const bool (&wanted)[256])
{
    std::size_t count = 0;
    for (std::size_t i = 0; i < spans.count; ++i)
        count += count_in(spans.spans[i], wanted);
    return count;
}

// Bytes of stdin's stdio buffers that only the body has: over what stdio
// filled of them, and over the whole of a wide stream's memory, whose
// pointers no longer tell what was filled once it is emptied.
std::size_t body_bytes_in_stdin(const Row &row)
{
    bool only_body[256] = {};
    for (const char c : row.body)
        only_body[static_cast<unsigned char>(c)] = true;
    for (const char c : row.after)
        only_body[static_cast<unsigned char>(c)] = false;
    only_body[0] = false;
    std::size_t count = count_in(vq::io::filled_input(stdin), only_body);
    if (vq::io::is_wide(stdin))
        count += count_in(vq::io::stream_memory(stdin), only_body);
    return count;
}

// What stays for the program after the body stage: first what stdio still
// holds, then what read(2) finds on fd 0.
std::string rest_of_input(const Row &row, ChildReport &report)
{
    const std::size_t buffered = vq::io::buffered_input(stdin);
    report.set("left_via_stdio", static_cast<long long>(buffered));
    std::string rest(buffered, '\0');
    if (buffered != 0 && std::fread(rest.data(), 1, buffered, stdin) != buffered)
        _exit(12);
    const std::size_t expected =
        row.after.size() > rest.size() ? row.after.size() - rest.size() : 0;
    return rest + velquarin_test::read_available(STDIN_FILENO, expected);
}

bool descriptor_open(int fd)
{
    return ::fcntl(fd, F_GETFD) != -1;
}

void report_leaks(ChildReport &report)
{
    if (const std::optional<bool> leaked = velquarin_test::leaks_found())
        report.set("leaks", *leaked ? "leaked" : "none");
}

std::string body_stage_child(const Row &row)
{
    ChildReport report;
    const int keep = prepare_input(row);
    Interruptions interruptions(row.interrupts);
    // The program's own reads need the input: they come after this.
    velquarin_test::child_is_ready();
    prefetch(row);
    interruptions.restart_count();
    CgiRequest *request = nullptr;
    const CgiRequestRestrict restriction = {CGI_REQUEST_METHOD_NONE, row.limit};
    const CgiRequestResult result = cgi_request_read_restricted(&request, &restriction);
    report.set("signals", interruptions.stop());
    rusage usage = {};
    ::getrusage(RUSAGE_SELF, &usage);
    report.set("peak_rss_kib", usage.ru_maxrss);

    report.set("result", result);
    report.set("pointer", request == nullptr ? "null" : "set");
    if (request != nullptr) {
        const char *data = cgi_request_get_data(request);
        const auto length = static_cast<std::size_t>(cgi_request_get_data_length(request));
        report.set("data", bytes_field(data, length));
        report.set("data_terminated", data != nullptr && data[length] == '\0' ? "yes" : "no");
    }
    report.set("body_bytes_in_stdin", static_cast<long long>(body_bytes_in_stdin(row)));
    if (row.input == Input::FileAtOffset)
        report.set("offset", static_cast<long long>(::lseek(STDIN_FILENO, 0, SEEK_CUR)));
    // A wide stream cannot hand out bytes; what is left is not looked at.
    if (descriptor_open(STDIN_FILENO) && !wide_input(row))
        report.set("left", bytes_field(rest_of_input(row, report)));
    cgi_request_free(request);
    if (keep >= 0)
        ::close(keep);
    report_leaks(report);
    return report.text();
}

// ---- The child's side: standard output ---------------------------------------

int prepare_output(const Row &row)
{
    std::signal(SIGPIPE, row.sigpipe_ignored ? SIG_IGN : SIG_DFL);
    switch (row.output) {
    case Output::Pipe:
        velquarin_test::set_pipe_size(STDOUT_FILENO, row.pipe_size);
        return -1;
    case Output::NonBlockingPipe:
        velquarin_test::set_pipe_size(STDOUT_FILENO, row.pipe_size);
        velquarin_test::set_nonblocking(STDOUT_FILENO);
        return -1;
    case Output::RawPty:
        return velquarin_test::stdout_to_raw_pty();
    case Output::DevFull:
        velquarin_test::stdout_to_file("/dev/full");
        return -1;
    case Output::RegularFile:
        velquarin_test::stdout_to_new_file();
        // stdio now keeps the file offset itself, which ftell reports.
        std::fseek(stdout, 0, SEEK_END);
        return -1;
    case Output::Closed:
        ::close(STDOUT_FILENO);
        return -1;
    case Output::ReaderGone:
        velquarin_test::stdout_to_pipe_without_reader();
        return -1;
    case Output::MemoryStream:
        velquarin_test::replace_stdout(velquarin_test::StdoutStream::Memory);
        return -1;
    case Output::OpenedFile:
        velquarin_test::replace_stdout(velquarin_test::StdoutStream::OpenedFile);
        return -1;
    case Output::OtherDescriptor:
        velquarin_test::replace_stdout(velquarin_test::StdoutStream::OtherDescriptor);
        return -1;
    }
    return -1;
}

bool output_in_other_stream(const Row &row)
{
    return row.output == Output::MemoryStream || row.output == Output::OpenedFile;
}

std::string prints_child(const Row &row)
{
    ChildReport report;
    const int pty_master = prepare_output(row);
    const PrintTexts texts = response_texts(row.long_print);
    const std::vector<Print> prints = every_print(texts);

    Interruptions interruptions(row.interrupts);
    velquarin_test::child_is_ready();
    interruptions.restart_count();
    const std::string own = own_text(row);
    const std::wstring own_wide(own.begin(), own.end());
    // The inherited stream took its orientation when the test printed.
    if (row.wide_stdout) {
        velquarin_test::replace_stdout(velquarin_test::StdoutStream::NewOnDescriptor1);
        std::fwide(stdout, 1);
    }
    std::vector<int> results;
    for (std::size_t i = 0; i < prints.size(); ++i) {
        if (i == row.own_text_before && row.wide_stdout)
            std::fputws(own_wide.c_str(), stdout);
        else if (i == row.own_text_before)
            std::fputs(own.c_str(), stdout);
        results.push_back(prints[i].print());
        if (row.output == Output::RegularFile) {
            const long told = std::ftell(stdout);
            const off_t offset = ::lseek(STDOUT_FILENO, 0, SEEK_CUR);
            if (told != offset)
                report.set("ftell_after_print" + std::to_string(i),
                           std::to_string(told) + " at offset " + std::to_string(offset));
        }
    }
    report.set("signals", interruptions.stop());

    for (std::size_t i = 0; i < results.size(); ++i)
        report.set("print" + std::to_string(i), results[i]);
    if (pty_master >= 0) {
        const std::size_t expected = expected_output(row, prints).size();
        report.set("pty_output", bytes_field(velquarin_test::read_available(pty_master, expected)));
    }
    if (row.output == Output::RegularFile)
        report.set("file_output", bytes_field(velquarin_test::contents_of(STDOUT_FILENO)));
    if (output_in_other_stream(row)) {
        const std::string contents = velquarin_test::replaced_stdout_contents();
        report.set("stream_output", bytes_field(contents));
        if (row.output == Output::OpenedFile) {
            report.set("ftell", static_cast<long long>(std::ftell(stdout)));
            report.set("file_size", static_cast<long long>(contents.size()));
        }
    }
    report_leaks(report);
    return report.text();
}

// ---- The child's side: a thread cancelled inside a call -----------------------

// A lock that a cancelled thread left held makes the next use of the stream
// wait for ever; the alarm's default action ends the child instead. The
// uses return at once otherwise, even under valgrind or an emulator.
constexpr unsigned kDeadlockAlarmSeconds = 3;
constexpr std::string_view kNextPrint = "the next print\n";

// The main thread's next print and read, after a thread was cancelled: each
// returns at once unless a lock was left held. in_feed is fd 0's other end.
void use_stdout_and_stdin(ChildReport &report, const std::string &suffix, int in_feed)
{
    ::alarm(kDeadlockAlarmSeconds);
    report.set("next_print" + suffix, cgi_response_print("%s", kNextPrint.data()));
    velquarin_test::write_all(in_feed, "n");
    report.set("next_getc" + suffix, std::getc(stdin));
    ::alarm(0);
}

std::string cancelled_in_prints_child()
{
    ChildReport report;
    const int out_drain = velquarin_test::own_pipe_on(STDOUT_FILENO);
    const int in_feed = velquarin_test::own_pipe_on(STDIN_FILENO);
    const PrintTexts texts = response_texts(300000);
    const std::vector<Print> prints = every_print_and_cxx(texts);
    for (std::size_t i = 0; i < prints.size(); ++i) {
        velquarin_test::fill_pipe(STDOUT_FILENO);
        const bool cancelled = velquarin_test::cancel_while_blocked(prints[i].print);
        report.set("cancelled" + std::to_string(i), cancelled ? "yes" : "no");
        velquarin_test::drain_pipe(out_drain);
        use_stdout_and_stdin(report, std::to_string(i), in_feed);
        velquarin_test::drain_pipe(out_drain);
    }
    report_leaks(report);
    return report.text();
}

std::string cancelled_in_body_stage_child(const Row &row)
{
    ChildReport report;
    const int in_feed = velquarin_test::own_pipe_on(STDIN_FILENO);
    velquarin_test::write_all(in_feed, std::string_view(row.body).substr(0, row.body.size() / 2));
    CgiRequest *request = nullptr;
#if VELQUARIN_TEST_ALLOCATOR_FRONT
    velquarin_test::audit_reset(kCancelledSecret);
    velquarin_test::audit_arm();
#endif
    const bool cancelled = velquarin_test::cancel_while_blocked(
        [&request] { return cgi_request_read_restricted(&request, nullptr); });
#if VELQUARIN_TEST_ALLOCATOR_FRONT
    velquarin_test::audit_disarm();
    const velquarin_test::AuditReport audit = velquarin_test::audit_report();
    report.set("released_with_secret", static_cast<long long>(audit.secret_hits.size()));
    report.set("live_with_secret",
               static_cast<long long>(velquarin_test::audit_live_memory().size()));
#endif
    report.set("cancelled", cancelled ? "yes" : "no");
    // The header stage had made the record; the caller still owns it.
    report.set("record", request != nullptr ? "set" : "null");
    cgi_request_free(request);
    use_stdout_and_stdin(report, "", in_feed);
    report_leaks(report);
    return report.text();
}

// The library as it was: stdout locked around a blocking write, and no
// cleanup for a cancellation.
std::string cancelled_holding_lock_child()
{
    ChildReport report;
    const int out_drain = velquarin_test::own_pipe_on(STDOUT_FILENO);
    const int in_feed = velquarin_test::own_pipe_on(STDIN_FILENO);
    velquarin_test::fill_pipe(STDOUT_FILENO);
    const bool cancelled = velquarin_test::cancel_while_blocked([] {
        flockfile(stdout);
        const ssize_t n = ::write(STDOUT_FILENO, "x", 1);
        funlockfile(stdout);
        return static_cast<long long>(n);
    });
    report.set("cancelled", cancelled ? "yes" : "no");
    velquarin_test::drain_pipe(out_drain);
    use_stdout_and_stdin(report, "", in_feed);
    return report.text();
}

// ---- The parent's side ---------------------------------------------------------

std::vector<std::string> pieces_of(const Row &row)
{
    const std::string stream = stream_of(row);
    const std::size_t body = row.body.size();
    switch (row.arrival) {
    case Arrival::AtOnce:
        return {stream};
    case Arrival::InPieces:
        return {stream.substr(0, body / 3), stream.substr(body / 3, body / 3),
                stream.substr(2 * (body / 3))};
    case Arrival::LastByteLate:
        return {stream.substr(0, body - 1), stream.substr(body - 1)};
    case Arrival::ByteByByte: {
        std::vector<std::string> pieces;
        for (std::size_t i = 0; i + 1 < body; ++i)
            pieces.push_back(stream.substr(i, 1));
        pieces.push_back(stream.substr(body - 1));
        return pieces;
    }
    }
    return {stream};
}

velquarin_test::StdinFeed feed_of(const Row &row)
{
    if (row.input != Input::Pipe && row.input != Input::NonBlockingPipe)
        return {};
    // The delay counts from the moment the child is about to call.
    return {pieces_of(row), row.pause, false, row.delay, true};
}

bool output_is_collected(const Row &row)
{
    return row.output == Output::Pipe || row.output == Output::NonBlockingPipe ||
           row.output == Output::OtherDescriptor || output_in_other_stream(row);
}

ChildOutcome run_row(const Row &row, const std::vector<velquarin_test::EnvSetting> &env,
                     const std::function<std::string()> &child_main)
{
    velquarin_test::OutputCollection collect;
    collect.stdout_pipe = output_is_collected(row);
    collect.stdout_chunk = row.reader_chunk;
    collect.stdout_pause = row.reader_pause;
    collect.stderr_pipe = true;
    static const std::vector<std::string> kCgiVariables = {
        "REQUEST_METHOD", "CONTENT_TYPE", "QUERY_STRING", "CONTENT_LENGTH", "HTTP_COOKIE"};
    return velquarin_test::run_in_child(kCgiVariables, env, feed_of(row), child_main, 60s, collect);
}

std::string describe_child(const ChildOutcome &outcome)
{
    std::string text = "child " + velquarin_test::describe(outcome);
    if (!outcome.errors.empty())
        text += ", stderr: " + velquarin_test::escape_bytes(outcome.errors);
    return text;
}

// For failure messages about outputs of 100 kB: where two texts part.
std::string first_difference(std::string_view got, std::string_view want)
{
    const auto [g, w] = std::mismatch(got.begin(), got.end(), want.begin(), want.end());
    const auto at = static_cast<std::size_t>(g - got.begin());
    if (g == got.end() && w == want.end())
        return "equal";
    const auto around = [at](std::string_view text) {
        const std::size_t from = at > 16 ? at - 16 : 0;
        return '"' + velquarin_test::escape_bytes(text.substr(from, 48)) + '"';
    };
    return "got " + std::to_string(got.size()) + " bytes, want " + std::to_string(want.size()) +
           "; they part at byte " + std::to_string(at) + ": got " + around(got) + ", want " +
           around(want);
}

void expect_common(const Row &row, const ChildOutcome &outcome, const ChildReport &report)
{
    // The library prints nothing to stderr, whatever happens.
    EXPECT_EQ(outcome.errors, "");
    if (report.has("leaks")) {
        EXPECT_EQ(report.get("leaks"), "none");
    }
    if (row.interrupts != Interrupts::None) {
        EXPECT_GE(std::stoi(report.get("signals")), kLeastSignals)
            << "too few signals struck during the calls to show anything";
    }
}

void check_body_stage(const Row &row)
{
#ifdef RUNNING_ON_VALGRIND
    if (row.peak_rss_below_mib != 0 && RUNNING_ON_VALGRIND)
        GTEST_SKIP() << "valgrind's calloc writes every byte of the block it hands out";
#endif
    const std::string length = std::to_string(row.announced != 0 ? row.announced : row.body.size());
    const ChildOutcome outcome =
        run_row(row, {{"REQUEST_METHOD", row.method}, {"CONTENT_LENGTH", length}},
                [&row] { return body_stage_child(row); });
    ASSERT_TRUE(outcome.exited && outcome.exit_code == 0) << describe_child(outcome);
    const ChildReport report = ChildReport::parse(outcome.report);
    expect_common(row, outcome, report);

    EXPECT_EQ(report.get("result"), std::to_string(row.result));
    if (row.result == CGI_REQUEST_OK) {
        EXPECT_EQ(report.get("pointer"), "set");
        const bool post = std::string_view(row.method) == "POST";
        EXPECT_EQ(report.get("data"), bytes_field(post ? row.body : ""));
        EXPECT_EQ(report.get("data_terminated"), "yes");
    } else {
        EXPECT_EQ(report.get("pointer"), "null");
    }
    // No copy of a body byte stays in stdin's stdio buffers.
    EXPECT_EQ(report.get("body_bytes_in_stdin"), "0");
    // Nothing past the body was taken: it is all there, and on fd 0
    // unless the program's own reads had stdio buffer it.
    if (row.input != Input::Closed && !wide_input(row)) {
        EXPECT_EQ(report.get("left"), bytes_field(row.after));
        if (row.prefetch == Prefetch::None) {
            EXPECT_EQ(report.get("left_via_stdio"), "0");
        }
    }
    if (row.input == Input::FileAtOffset) {
        EXPECT_EQ(report.get("offset"), std::to_string(kFilePrefix.size() + row.body.size()));
    }
    if (output_is_collected(row)) {
        EXPECT_EQ(outcome.output, "") << "the body stage wrote to stdout";
    }
    // A large announced length costs address space, not memory: what was
    // never received is never touched, not even to be wiped.
    if (row.peak_rss_below_mib != 0) {
        EXPECT_LT(std::stol(report.get("peak_rss_kib")), row.peak_rss_below_mib * 1024);
    }
}

void check_prints(const Row &row)
{
    if ((output_in_other_stream(row) || row.output == Output::OtherDescriptor || row.wide_stdout) &&
        !velquarin_test::stdout_can_be_replaced())
        GTEST_SKIP() << "this C library does not let a program assign stdout";
    const ChildOutcome outcome = run_row(row, {}, [&row] { return prints_child(row); });
    if (row.killed_by != 0) {
        EXPECT_TRUE(!outcome.exited && outcome.signal == row.killed_by) << describe_child(outcome);
        EXPECT_EQ(outcome.report, "");
        return;
    }
    ASSERT_TRUE(outcome.exited && outcome.exit_code == 0) << describe_child(outcome);
    const ChildReport report = ChildReport::parse(outcome.report);
    expect_common(row, outcome, report);

    const PrintTexts texts = response_texts(row.long_print);
    const std::vector<Print> prints = every_print(texts);
    for (std::size_t i = 0; i < prints.size(); ++i) {
        const int count = row.prints_fail ? -1 : static_cast<int>(prints[i].text.size());
        EXPECT_EQ(report.get("print" + std::to_string(i)), std::to_string(count)) << prints[i].call;
    }
    if (row.prints_fail)
        return;
    const std::string expected = expected_output(row, prints);
    for (std::size_t i = 0; i < prints.size(); ++i) {
        EXPECT_FALSE(report.has("ftell_after_print" + std::to_string(i)))
            << "ftell after " << prints[i].call << ": "
            << report.get("ftell_after_print" + std::to_string(i));
    }
    if (row.output == Output::RawPty) {
        EXPECT_EQ(report.get("pty_output"), bytes_field(expected));
    } else if (row.output == Output::RegularFile) {
        EXPECT_EQ(report.get("file_output"), bytes_field(expected));
    } else if (output_in_other_stream(row)) {
        EXPECT_EQ(report.get("stream_output"), bytes_field(expected));
        EXPECT_TRUE(outcome.output.empty())
            << outcome.output.size() << " bytes of the stream reached fd 1";
        if (row.output == Output::OpenedFile) {
            EXPECT_EQ(report.get("ftell"), report.get("file_size"));
        }
    } else {
        EXPECT_TRUE(outcome.output == expected) << first_difference(outcome.output, expected);
    }
}

void expect_next_uses(const ChildReport &report, const std::string &suffix)
{
    EXPECT_EQ(report.get("next_print" + suffix), std::to_string(kNextPrint.size()));
    EXPECT_EQ(report.get("next_getc" + suffix), std::to_string('n'));
}

void check_cancelled(const Row &row)
{
    const std::string length = std::to_string(row.body.size());
    const ChildOutcome outcome =
        run_row(row, {{"REQUEST_METHOD", "POST"}, {"CONTENT_LENGTH", length}}, [&row] {
            switch (row.calls) {
            case Calls::CancelledInPrints:
                return cancelled_in_prints_child();
            case Calls::CancelledInBodyStage:
                return cancelled_in_body_stage_child(row);
            default:
                return cancelled_holding_lock_child();
            }
        });
    if (row.killed_by != 0) {
        EXPECT_TRUE(!outcome.exited && outcome.signal == row.killed_by) << describe_child(outcome);
        return;
    }
    ASSERT_TRUE(outcome.exited && outcome.exit_code == 0) << describe_child(outcome);
    const ChildReport report = ChildReport::parse(outcome.report);
    EXPECT_EQ(outcome.errors, "");
    // What the cancelled calls held was released: the copies they made
    // for the text, and the partial body.
    if (report.has("leaks")) {
        EXPECT_EQ(report.get("leaks"), "none");
    }
    if (row.calls == Calls::CancelledInPrints) {
        const PrintTexts texts = response_texts(300000);
        const std::vector<Print> prints = every_print_and_cxx(texts);
        for (std::size_t i = 0; i < prints.size(); ++i) {
            SCOPED_TRACE(prints[i].call);
            const std::string n = std::to_string(i);
            EXPECT_EQ(report.get("cancelled" + n), "yes");
            expect_next_uses(report, n);
        }
        return;
    }
    EXPECT_EQ(report.get("cancelled"), "yes");
    EXPECT_EQ(report.get("record"), "set");
    expect_next_uses(report, "");
    EXPECT_EQ(outcome.output, kNextPrint);
    if (report.has("released_with_secret")) {
        // The half of the body that had come was wiped and released.
        EXPECT_EQ(report.get("released_with_secret"), "0");
        EXPECT_EQ(report.get("live_with_secret"), "0");
    }
}

void check_whole_request(const Row &row);
void check_multipart_request(const Row &row);

void check(const Row &row)
{
    SCOPED_TRACE(std::string(row.fault) + ": " + row.sound);
    switch (row.calls) {
    case Calls::BodyStage:
        return check_body_stage(row);
    case Calls::Prints:
        return check_prints(row);
    case Calls::WholeRequest:
        return check_whole_request(row);
    case Calls::Multipart:
        return check_multipart_request(row);
    case Calls::CancelledInPrints:
    case Calls::CancelledInBodyStage:
    case Calls::CancelledHoldingLock:
        return check_cancelled(row);
    }
}

// ---- A whole request with an allocation refused ------------------------------

#if VELQUARIN_TEST_ALLOCATOR_FRONT

// In every key and value of the body and in every text a call is given.
constexpr std::string_view kSecret = "Zq7-sekrit-Wm4xR8";

std::string secret(std::string_view suffix)
{
    return std::string(kSecret) + std::string(suffix);
}

struct WholeRequest {
    std::string body;
    std::vector<std::pair<std::string, std::string>> pairs; // decoded
    std::string urlencode_in, urlencode_out;
    std::string urldecode_in, urldecode_out;
    std::string htmlescape_in, htmlescape_out;
    PrintTexts print_texts;
    // HTTP_COOKIE, with the secret in the cookies kept and in those left out.
    std::string cookie_header;
    std::vector<std::pair<std::string, std::string>> cookies;
};

WholeRequest whole_request()
{
    std::string long_secret;
    while (long_secret.size() < 600)
        long_secret += secret(" repeated past the stack buffer; ");
    return {
        secret("-k1") + "=" + secret("-v1") + "&" + secret("%2Dk2") + "=" + secret("+%3Cv2%3E") +
            "&" + secret("-k3") + "=" + secret("-v3%26more"),
        {{secret("-k1"), secret("-v1")},
         {secret("-k2"), secret(" <v2>")},
         {secret("-k3"), secret("-v3&more")}},
        secret(" <&>"),
        secret("+%3c%26%3e"),
        secret("%20%3Cx%3E+y"),
        secret(" <x> y"),
        secret("\"'&"),
        secret("&quot;&#x27;&amp;"),
        {long_secret, secret("<b>\n"), secret("&lt;b&gt;<br/>\n"), secret("-token")},
        "__Host-sid=" + secret("-sid") + "; bad name=" + secret("") + "; theme=\"" +
            secret("-quoted") + "\"; skipped=" + secret(" with a\\") + "; " + secret("-name") +
            "=1",
        {{"__Host-sid", secret("-sid")}, {"theme", secret("-quoted")}, {secret("-name"), "1"}},
    };
}

// The step a refused allocation struck in, for the report.
const char *g_refused_in = "none";

// Runs one library call as its step: the audit armed and allocations
// counted toward the refusal around it alone.
template <typename Call> auto step(const char *name, Call call)
{
    velquarin_test::count_toward_refusal(true);
    velquarin_test::audit_arm();
    const bool before = velquarin_test::allocation_refused();
    auto result = call();
    velquarin_test::audit_disarm();
    velquarin_test::count_toward_refusal(false);
    if (!before && velquarin_test::allocation_refused())
        g_refused_in = name;
    return result;
}

// Says on stderr, before GLib may end the process, which object asked for
// the refused block. Runs inside malloc: no allocation, only write(2).
void note_refusal(const void *caller)
{
    Dl_info info = {};
    const char *object = ::dladdr(caller, &info) != 0 && info.dli_fname != nullptr
                             ? info.dli_fname
                             : "an unknown object";
    const char *slash = std::strrchr(object, '/');
    const char *name = slash != nullptr ? slash + 1 : object;
    const char prefix[] = "allocation refused in ";
    (void)!::write(STDERR_FILENO, prefix, sizeof prefix - 1);
    (void)!::write(STDERR_FILENO, name, std::strlen(name));
    (void)!::write(STDERR_FILENO, "\n", 1);
}

std::string hits_text(const std::vector<velquarin_test::AuditHit> &hits)
{
    std::string text;
    for (const velquarin_test::AuditHit &hit : hits)
        text += "[" + std::to_string(hit.usable) + " bytes at offset " +
                std::to_string(hit.offset) + ": " + velquarin_test::escape_bytes(hit.context) + "]";
    return text;
}

// A form parse's result, its fields and the value found for key, as text.
std::string form_outcome(VqResult result, const VqForm *form, const std::string &key)
{
    std::string text = std::to_string(result) + '|';
    for (std::size_t i = 0; i < vq_form_count(form); ++i) {
        const VqFormField *field = vq_form_field(form, i);
        text += text_field(field->key) + '=' + text_field(field->value) + ':' +
                std::to_string(field->status) + ';';
    }
    return text + '|' + text_field(vq_form_get(form, key.c_str()));
}

std::string whole_request_child(std::size_t refuse_nth)
{
    const WholeRequest w = whole_request();
    const std::vector<Print> prints = every_print(w.print_texts);
    ChildReport report;
    velquarin_test::audit_reset(kSecret);
    velquarin_test::on_refusal(note_refusal);
    velquarin_test::count_toward_refusal(false);
    // GLib makes its C locale on the first g_ascii_strtoll of the process,
    // inside g_once_init_enter and its lock. When GLib's slices come from
    // malloc (under valgrind, with G_SLICE=always-malloc, and always from
    // GLib 2.76 on), refusing that one-time allocation makes GLib's error
    // path wait for the same lock: the process hangs instead of aborting
    // (GLib 2.74). That state is the process's, not the request's, so it
    // is made here, before counting starts.
    g_ascii_strtoll("0", nullptr, 10);
    velquarin_test::refuse_allocation(refuse_nth);
    velquarin_test::child_is_ready();

    CgiRequest *request = nullptr;
    report.set("read", step("read", [&] { return cgi_request_read(&request); }));
    if (request == nullptr)
        return report.text();
    report.set("data", bytes_field(cgi_request_get_data(request),
                                   static_cast<std::size_t>(cgi_request_get_data_length(request))));

    report.set("parse", step("parse", [&] { return cgi_request_parse(request); }));
    std::size_t pairs = 0;
    for (const GList *link = cgi_request_get_parsed_data(request); link != nullptr;
         link = link->next, ++pairs) {
        const auto *pair = static_cast<const CgiRequestPair *>(link->data);
        report.set("key" + std::to_string(pairs), text_field(pair->key));
        report.set("value" + std::to_string(pairs), text_field(pair->value));
    }
    report.set("pairs", static_cast<long long>(pairs));
    for (std::size_t i = 0; i < w.pairs.size(); ++i) {
        const char *found = step(
            "lookups", [&] { return cgi_request_get_value(request, w.pairs[i].first.c_str()); });
        report.set("lookup" + std::to_string(i), text_field(found));
    }
    report.set("lookup_absent", text_field(step("lookups", [&] {
                   return cgi_request_get_value(request, "absent");
               })));
    // The companion's parses of the same body, each with a lookup and its
    // release: its result, fields and lookup in one field, so that one
    // refused allocation shows as one failure.
    for (const bool lossy : {false, true}) {
        const char *name = lossy ? "form_parse_lossy" : "form_parse";
        VqForm *form = nullptr;
        const VqResult result = step(name, [&] {
            return lossy ? vq_form_parse_lossy(request, nullptr, &form)
                         : vq_form_parse(request, nullptr, &form);
        });
        report.set(name, form_outcome(result, form, w.pairs[1].first));
        step("form_free", [&] {
            vq_form_free(form);
            return 0;
        });
    }

    char *encoded =
        step("urlencode", [&] { return cgi_util_str_urlencode(w.urlencode_in.c_str()); });
    char *decoded =
        step("urldecode", [&] { return cgi_util_str_urldecode(w.urldecode_in.c_str()); });
    char *escaped =
        step("htmlescape", [&] { return cgi_util_str_htmlescape(w.htmlescape_in.c_str()); });
    // The cookies in one field, "result|count|lookups", as a refusal
    // changes all of them at once.
    VqCookies *cookies = nullptr;
    const VqResult cookies_read =
        step("cookies", [&] { return vq_cookies_read(&cookies, nullptr); });
    std::string cookie_text =
        std::to_string(cookies_read) + '|' + std::to_string(vq_cookies_count(cookies)) + '|';
    for (const auto &cookie : w.cookies) {
        const char *name = cookie.first.c_str();
        cookie_text +=
            text_field(step("cookie lookups", [&] { return vq_cookies_get(cookies, name); })) + ';';
    }
    report.set("cookies", cookie_text);
    step("cookie release", [&] {
        vq_cookies_free(cookies);
        return 0;
    });

    report.set("urlencode", text_field(encoded));
    report.set("urldecode", text_field(decoded));
    report.set("htmlescape", text_field(escaped));
    step("release", [&] {
        cgi_util_zero_free_str(encoded);
        cgi_util_zero_free_str(decoded);
        cgi_util_zero_free_str(escaped);
        return 0;
    });

    for (std::size_t i = 0; i < prints.size(); ++i) {
        const std::string name = "print" + std::to_string(i);
        report.set(name, step(prints[i].call, prints[i].print));
    }
    step("free", [&] {
        cgi_request_free(request);
        return 0;
    });

    velquarin_test::refuse_allocation(0);
    report.set("refused_in", g_refused_in);
    const velquarin_test::AuditReport audit = velquarin_test::audit_report();
    report.set("audit_overflowed", audit.overflowed ? "yes" : "no");
    report.set("released_with_secret", hits_text(audit.secret_hits));
    report.set("live_with_secret", hits_text(velquarin_test::audit_live_memory()));
    return report.text();
}

// The report of a run in which nothing was refused.
std::map<std::string, std::string> normal_fields(const WholeRequest &w)
{
    std::map<std::string, std::string> fields = {
        {"read", "0"},
        {"data", bytes_field(w.body)},
        {"parse", "0"},
        {"pairs", std::to_string(w.pairs.size())},
        {"lookup_absent", "null"},
        {"urlencode", bytes_field(w.urlencode_out)},
        {"urldecode", bytes_field(w.urldecode_out)},
        {"htmlescape", bytes_field(w.htmlescape_out)},
        {"audit_overflowed", "no"},
        {"released_with_secret", ""},
        {"live_with_secret", ""},
    };
    std::string cookies = "0|" + std::to_string(w.cookies.size()) + '|';
    for (const auto &[name, value] : w.cookies)
        cookies += bytes_field(value) + ';';
    fields["cookies"] = cookies;
    for (std::size_t i = 0; i < w.pairs.size(); ++i) {
        fields["key" + std::to_string(i)] = bytes_field(w.pairs[i].first);
        fields["value" + std::to_string(i)] = bytes_field(w.pairs[i].second);
    }
    std::string form = "|";
    for (const auto &[key, value] : w.pairs)
        form += bytes_field(key) + '=' + bytes_field(value) + ":0;";
    form += '|' + bytes_field(w.pairs[1].second);
    fields["form_parse"] = "0" + form;
    fields["form_parse_lossy"] = "0" + form;
    const std::vector<Print> prints = every_print(w.print_texts);
    for (std::size_t i = 0; i < prints.size(); ++i)
        fields["print" + std::to_string(i)] = std::to_string(prints[i].text.size());
    return fields;
}

// Which step's documented failure a report field may show, and how.
struct Failure {
    std::string step;
    std::string value;
};

std::optional<Failure> documented_failure(const std::string &field,
                                          const std::vector<Print> &prints)
{
    // A pair whose decode could not allocate keeps a null key or value.
    if (field.rfind("key", 0) == 0 || field.rfind("value", 0) == 0)
        return Failure{"parse", "null"};
    if (field == "urlencode" || field == "urldecode" || field == "htmlescape")
        return Failure{field, "null"};
    // The companion's parse reports the refusal and keeps no record.
    if (field == "form_parse" || field == "form_parse_lossy")
        return Failure{field, std::to_string(VQ_ERROR_NO_MEMORY) + "||null"};
    // So does the cookie read: no set, so every lookup finds nothing.
    if (field == "cookies") {
        std::string none = std::to_string(VQ_ERROR_NO_MEMORY) + "|0|";
        for (std::size_t i = 0; i < whole_request().cookies.size(); ++i)
            none += "null;";
        return Failure{"cookies", none};
    }
    if (field.rfind("print", 0) == 0)
        return Failure{prints[std::stoul(field.substr(5))].call, "-1"};
    return std::nullopt;
}

// The sound outcome of one run; returns whether an allocation was refused.
struct RunVerdict {
    bool refused;
    bool glib_abort;
    bool documented_failure;
};

RunVerdict check_whole_request_run(const Row &row, std::size_t n, const WholeRequest &w)
{
    SCOPED_TRACE("the allocation refused is number " + std::to_string(n));
    const std::string length = std::to_string(w.body.size());
    Row run = row;
    run.body = w.body;
    run.after = "";
    const ChildOutcome outcome = run_row(run,
                                         {{"REQUEST_METHOD", "POST"},
                                          {"CONTENT_TYPE", "application/x-www-form-urlencoded"},
                                          {"QUERY_STRING", "m=1"},
                                          {"CONTENT_LENGTH", length},
                                          {"HTTP_COOKIE", w.cookie_header}},
                                         [n] { return whole_request_child(n); });
    const bool glib_refused =
        outcome.errors.find("allocation refused in libglib-2.0.so") != std::string::npos;

    if (!outcome.exited) {
        // Only GLib may end the process, and only on its own allocation.
        EXPECT_TRUE(glib_refused && (outcome.signal == SIGABRT || outcome.signal == SIGTRAP))
            << describe_child(outcome);
        EXPECT_NE(outcome.errors.find("failed to allocate"), std::string::npos)
            << "GLib's out-of-memory message is missing: " << describe_child(outcome);
        return {true, true, false};
    }
    EXPECT_EQ(outcome.exit_code, 0) << describe_child(outcome);
    const ChildReport report = ChildReport::parse(outcome.report);
    const std::string refused_in = report.get("refused_in");
    const bool refused = refused_in != "none";
    // Besides the note of the refusal, nothing on stderr.
    const std::string note_only =
        refused ? outcome.errors.substr(0, outcome.errors.find('\n') + 1) : "";
    EXPECT_EQ(outcome.errors, note_only);

    const std::vector<Print> prints = every_print(w.print_texts);
    std::size_t deviations = 0;
    for (const auto &[field, normal] : normal_fields(w)) {
        const std::string got = report.get(field);
        if (got == normal)
            continue;
        ++deviations;
        const std::optional<Failure> failure = documented_failure(field, prints);
        EXPECT_TRUE(failure && failure->value == got && failure->step == refused_in)
            << field << " is " << got << ", want " << normal
            << (failure ? " or, if the refusal struck in " + failure->step + ", " + failure->value
                        : std::string(" (no failure documented)"))
            << "; the refusal struck in " << refused_in;
    }
    // One refused allocation, one failure at most.
    EXPECT_LE(deviations, 1u);
    // A lookup answers with what the parse stored: a pair whose key is null
    // cannot be found.
    for (std::size_t i = 0; i < w.pairs.size(); ++i) {
        const std::string key = report.get("key" + std::to_string(i));
        EXPECT_EQ(report.get("lookup" + std::to_string(i)),
                  key == "null" ? "null" : report.get("value" + std::to_string(i)));
    }
    // Nothing partial: the prints that failed wrote nothing at all.
    std::string expected_output;
    for (std::size_t i = 0; i < prints.size(); ++i) {
        if (report.get("print" + std::to_string(i)) != "-1")
            expected_output += prints[i].text;
    }
    EXPECT_TRUE(outcome.output == expected_output)
        << first_difference(outcome.output, expected_output);
    return {refused, false, deviations != 0};
}

void check_whole_request(const Row &row)
{
    const WholeRequest w = whole_request();
    std::size_t glib_aborts = 0;
    std::size_t documented = 0;
    constexpr std::size_t kMostAllocations = 2000;
    std::size_t n = 1;
    for (; n <= kMostAllocations; ++n) {
        const RunVerdict verdict = check_whole_request_run(row, n, w);
        if (::testing::Test::HasFatalFailure() || !verdict.refused)
            break;
        glib_aborts += verdict.glib_abort;
        documented += verdict.documented_failure;
    }
    EXPECT_LE(n, kMostAllocations) << "a run kept finding allocations to refuse";
    // Both kinds of allocation were met: GLib's, which end the process, and
    // the library's own, whose failure is a result.
    EXPECT_GT(glib_aborts, 0u);
    EXPECT_GT(documented, 0u);
    std::printf("whole request: %zu allocations, %zu refusals ended by GLib, %zu documented "
                "failures\n",
                n - 1, glib_aborts, documented);
}

// ---- A multipart request with an allocation refused --------------------------

std::string multipart_body()
{
    return "--Bnd\r\nContent-Disposition: form-data; name=\"" + secret("-n1") + "\"\r\n\r\n" +
           secret("-v1") + "\r\n--Bnd\r\nContent-Disposition: form-data; name=f; filename=\"" +
           secret(".bin") + "\"\r\nContent-Type: x/y\r\n\r\n" + secret("\r\n--Bn\0-data") +
           "\r\n--Bnd--\r\n";
}

std::string multipart_request_child(std::size_t refuse_nth)
{
    ChildReport report;
    velquarin_test::audit_reset(kSecret);
    velquarin_test::on_refusal(note_refusal);
    velquarin_test::count_toward_refusal(false);
    g_ascii_strtoll("0", nullptr, 10); // GLib's one-time locale, as above
    velquarin_test::refuse_allocation(refuse_nth);
    velquarin_test::child_is_ready();

    CgiRequest *request = nullptr;
    report.set("read", step("read", [&] { return cgi_request_read(&request); }));
    if (request == nullptr)
        return report.text();
    VqMultipart *multipart = nullptr;
    report.set("multipart",
               step("multipart", [&] { return vq_multipart_parse(request, nullptr, &multipart); }));
    const std::size_t count = vq_multipart_count(multipart);
    report.set("parts", static_cast<long long>(count));
    for (std::size_t i = 0; i < count; ++i) {
        const VqMultipartPart *part = vq_multipart_get_part(multipart, i);
        report.set("name" + std::to_string(i), text_field(part->name));
        report.set("filename" + std::to_string(i), text_field(part->filename));
        report.set("data" + std::to_string(i), bytes_field(std::string(part->data, part->length)));
    }
    step("free", [&] {
        vq_multipart_free(multipart);
        cgi_request_free(request);
        return 0;
    });
    velquarin_test::refuse_allocation(0);
    report.set("refused_in", g_refused_in);
    const velquarin_test::AuditReport audit = velquarin_test::audit_report();
    report.set("audit_overflowed", audit.overflowed ? "yes" : "no");
    report.set("released_with_secret", hits_text(audit.secret_hits));
    report.set("live_with_secret", hits_text(velquarin_test::audit_live_memory()));
    return report.text();
}

// Every allocation of the parse is GLib's, so a refusal either ends the
// process in GLib or changes nothing: no partial parse, no code of its own.
void check_multipart_request(const Row &row)
{
    const std::string body = multipart_body();
    const std::map<std::string, std::string> normal = {
        {"read", "0"},
        {"multipart", "0"},
        {"parts", "2"},
        {"name0", bytes_field(secret("-n1"))},
        {"filename0", "null"},
        {"data0", bytes_field(secret("-v1"))},
        {"name1", bytes_field("f")},
        {"filename1", bytes_field(secret(".bin"))},
        {"data1", bytes_field(secret("\r\n--Bn\0-data"))},
        {"audit_overflowed", "no"},
        {"released_with_secret", ""},
        {"live_with_secret", ""},
    };
    std::size_t glib_aborts = 0;
    constexpr std::size_t kMostAllocations = 2000;
    std::size_t n = 1;
    for (; n <= kMostAllocations; ++n) {
        SCOPED_TRACE("the allocation refused is number " + std::to_string(n));
        Row run = row;
        run.body = body;
        run.after = "";
        const ChildOutcome outcome = run_row(run,
                                             {{"REQUEST_METHOD", "POST"},
                                              {"CONTENT_TYPE", "multipart/form-data; boundary=Bnd"},
                                              {"QUERY_STRING", ""},
                                              {"CONTENT_LENGTH", std::to_string(body.size())}},
                                             [n] { return multipart_request_child(n); });
        if (!outcome.exited) {
            EXPECT_TRUE(outcome.errors.find("allocation refused in libglib-2.0.so") !=
                            std::string::npos &&
                        (outcome.signal == SIGABRT || outcome.signal == SIGTRAP))
                << describe_child(outcome);
            ++glib_aborts;
            continue;
        }
        EXPECT_EQ(outcome.exit_code, 0) << describe_child(outcome);
        const ChildReport report = ChildReport::parse(outcome.report);
        for (const auto &[field, value] : normal)
            EXPECT_EQ(report.get(field), value) << field;
        if (::testing::Test::HasFailure() || report.get("refused_in") == "none")
            break;
    }
    EXPECT_LE(n, kMostAllocations) << "a run kept finding allocations to refuse";
    EXPECT_GT(glib_aborts, 0u);
    std::printf("multipart request: %zu allocations, %zu refusals ended by GLib\n", n - 1,
                glib_aborts);
}

#else

void check_whole_request(const Row &)
{
    GTEST_SKIP() << "the allocator front cannot replace malloc under the sanitizers, which own "
                    "it; this row runs in the release and memcheck builds";
}

void check_multipart_request(const Row &row)
{
    check_whole_request(row);
}

#endif

// ---- The table -----------------------------------------------------------------

// A body far larger than what arrives, and no larger than a 32-bit process
// can reserve beside its program.
constexpr std::size_t kLargeAnnouncement =
    sizeof(void *) >= 8 ? std::size_t{1} << 30 : std::size_t{256} << 20;

std::vector<Row> rows()
{
    const std::string large = large_body(100000);
    const std::string trickle = large_body(200);
    const std::string with_nuls("A\0B\0\0C=D\0E", 10);
    const std::string short_body = plain_body();
    const std::string cancelled_body = std::string(kCancelledSecret) + "&" + plain_body();
    return {
        // Signals without SA_RESTART at each stage of a slow body.
        {.fault = "SIGALRM every 1 ms before the first byte",
         .sound = "0 and the exact body; the bytes after it still on fd 0",
         .body = large,
         .arrival = Arrival::InPieces,
         .delay = 150ms,
         .pause = 20ms,
         .interrupts = Interrupts::Timer},
        {.fault = "SIGALRM every 1 ms between pieces",
         .sound = "0 and the exact body; the bytes after it still on fd 0",
         .body = large,
         .arrival = Arrival::InPieces,
         .pause = 60ms,
         .interrupts = Interrupts::Timer},
        {.fault = "SIGALRM every 1 ms at the last byte",
         .sound = "0 and the exact body; the bytes after it still on fd 0",
         .body = large,
         .arrival = Arrival::LastByteLate,
         .pause = 150ms,
         .interrupts = Interrupts::Timer},
        {.fault = "SIGCHLD from exiting children before the first byte",
         .sound = "0 and the exact body; the bytes after it still on fd 0",
         .body = large,
         .arrival = Arrival::InPieces,
         .delay = 300ms,
         .pause = 10ms,
         .interrupts = Interrupts::ChildExits},
        {.fault = "SIGCHLD from exiting children between pieces",
         .sound = "0 and the exact body; the bytes after it still on fd 0",
         .body = large,
         .arrival = Arrival::InPieces,
         .pause = 150ms,
         .interrupts = Interrupts::ChildExits},
        {.fault = "SIGCHLD from exiting children at the last byte",
         .sound = "0 and the exact body; the bytes after it still on fd 0",
         .body = large,
         .arrival = Arrival::LastByteLate,
         .pause = 300ms,
         .interrupts = Interrupts::ChildExits},
        {.fault = "a client sending one byte less than announced, SIGALRM every 1 ms",
         .sound = "5 once the input ends, the record released",
         .body = short_body,
         .announced = short_body.size() + 1,
         .after = "",
         .arrival = Arrival::InPieces,
         .pause = 30ms,
         .interrupts = Interrupts::Timer,
         .result = CGI_REQUEST_ERROR_READ},

        {.fault = "a client announcing 1 GiB (256 MiB on 32-bit targets) under a limit as "
                  "large and sending 1 byte",
         .sound = "5 at the end of input, and only the byte received is wiped: the peak "
                  "resident size stays far below the announced length",
         .body = "X",
         .announced = kLargeAnnouncement,
         .limit = static_cast<std::int64_t>(kLargeAnnouncement),
         .after = "",
         .result = CGI_REQUEST_ERROR_READ,
         .peak_rss_below_mib = static_cast<long>(kLargeAnnouncement / 4 >> 20)},

        // Non-blocking stdin.
        {.fault = "O_NONBLOCK stdin, the body 100 ms late and in pieces",
         .sound = "the stage waits: 0 and the exact body",
         .input = Input::NonBlockingPipe,
         .arrival = Arrival::InPieces,
         .delay = 100ms,
         .pause = 30ms},
        {.fault = "O_NONBLOCK stdin and SIGALRM every 1 ms",
         .sound = "0 and the exact body; the bytes after it still on fd 0",
         .input = Input::NonBlockingPipe,
         .body = large,
         .arrival = Arrival::InPieces,
         .delay = 100ms,
         .pause = 30ms,
         .interrupts = Interrupts::Timer},

        // What stdin is, and what it holds.
        {.fault = "a client trickling 200 bytes one at a time",
         .sound = "reads that bring bytes never count: 0 and the exact body",
         .body = trickle,
         .arrival = Arrival::ByteByByte,
         .pause = 1ms},
        {.fault = "more bytes than CONTENT_LENGTH on a pipe",
         .sound = "exactly CONTENT_LENGTH bytes taken; the rest read(2) from fd 0"},
        {.fault = "a body with NUL bytes",
         .sound = "every byte kept, NULs included",
         .body = with_nuls},
        {.fault = "a pty in raw mode as stdin",
         .sound = "every byte value unchanged; the bytes after it still on the terminal",
         .input = Input::RawPty,
         .body = every_byte_value()},
        {.fault = "a terminal as stdin, the end-of-file key pressed twice inside the body",
         .sound = "the empty read between is no end: 0 and the exact body; the line after it "
                  "still on the terminal",
         .input = Input::CanonicalPty,
         // A canonical terminal hands over a line only once it is ended.
         .after = std::string(kAfter) + "\n"},
        {.fault = "a socket pair as stdin",
         .sound = "0 and the exact body; the bytes after it still in the socket",
         .input = Input::SocketPair},
        {.fault = "a regular file at an offset as stdin",
         .sound = "the body taken from the offset; the offset moved by its length, the rest "
                  "readable",
         .input = Input::FileAtOffset},
        {.fault = "the program peeked with getc and ungetc",
         .sound = "the byte put back and the rest that stdio buffered are the body's first "
                  "bytes; none left in stdio",
         .prefetch = Prefetch::Peek},
        {.fault = "the program read a line of its own with fgets",
         .sound = "the body starts after the line; no body byte left in stdio",
         .prefetch = Prefetch::OwnLine},
        {.fault = "the program pushed back another byte with ungetc",
         .sound = "the pushed-back byte is the body's first; no body byte left in either of "
                  "stdio's buffers",
         .prefetch = Prefetch::PushBackOther},
        {.fault = "the program made stdin wide with fwide and read nothing",
         .sound = "a wide stream holds characters, not the body's bytes: 5, the record released",
         .prefetch = Prefetch::WideOnly,
         .result = CGI_REQUEST_ERROR_READ},
        {.fault = "the program made stdin wide, then peeked with getwc and ungetwc",
         .sound = "5, the record released; no body byte left in stdio's buffers of bytes or of "
                  "characters",
         .body = large,
         .prefetch = Prefetch::WidePeek,
         .result = CGI_REQUEST_ERROR_READ},
        {.fault = "fd 0 closed, POST",
         .sound = "5, the record released",
         .input = Input::Closed,
         .result = CGI_REQUEST_ERROR_READ},
        {.fault = "fd 0 closed, GET",
         .sound = "0 and an empty body: a GET never reads stdin",
         .input = Input::Closed,
         .method = "GET"},

        // What stdout is, and who reads it.
        {.fault = "stdout on /dev/full",
         .sound = "every print returns -1",
         .calls = Calls::Prints,
         .output = Output::DevFull,
         .prints_fail = true},
        {.fault = "fd 1 closed",
         .sound = "every print returns -1",
         .calls = Calls::Prints,
         .output = Output::Closed,
         .prints_fail = true},
        {.fault = "a reader that has gone, SIGPIPE ignored",
         .sound = "every print returns -1",
         .calls = Calls::Prints,
         .output = Output::ReaderGone,
         .prints_fail = true},
        {.fault = "a reader that has gone, SIGPIPE at its default",
         .sound = "the program chose the default: SIGPIPE ends it at the first print",
         .calls = Calls::Prints,
         .output = Output::ReaderGone,
         .sigpipe_ignored = false,
         .killed_by = SIGPIPE},
        {.fault = "O_NONBLOCK stdout, a slow reader",
         .sound = "every print waits and returns its count; every byte arrives, in order",
         .calls = Calls::Prints,
         .output = Output::NonBlockingPipe,
         .pipe_size = 4096,
         .reader_chunk = 4096,
         .reader_pause = 2ms},
        // A one-page pipe that the long print, a whole number of pages,
        // leaves full: the reader frees it only a page at a time.
        {.fault = "O_NONBLOCK stdout full when the program's own stdio text is pending",
         .sound = "the print waits, and the program's text goes out before its own; every print "
                  "returns its count, every byte arrives in order",
         .calls = Calls::Prints,
         .output = Output::NonBlockingPipe,
         .pipe_size = 4096,
         .reader_chunk = 1024,
         .reader_pause = 2ms,
         .long_print = 25 * 4096,
         .own_text_before = 5},
        {.fault = "a wide stdout (fwide) on an O_NONBLOCK pipe, full when the program's 4000 "
                  "characters are pending",
         .sound = "the print waits, and the program's text, converted, goes out before its own; "
                  "every print returns its count, every byte arrives once, in order",
         .calls = Calls::Prints,
         .output = Output::NonBlockingPipe,
         .pipe_size = 4096,
         .reader_chunk = 1024,
         .reader_pause = 2ms,
         .long_print = 25 * 4096,
         .own_text_before = 5,
         .wide_stdout = true},
        {.fault = "a wide stdout, SIGALRM every 1 ms, a slow reader, the program's 4000 "
                  "characters pending",
         .sound = "every print returns its count; every byte arrives once, in order",
         .calls = Calls::Prints,
         .pipe_size = 4096,
         .reader_chunk = 1024,
         .reader_pause = 4ms,
         .own_text_before = 5,
         .wide_stdout = true,
         .interrupts = Interrupts::Timer},
        {.fault = "SIGALRM every 1 ms, a slow reader",
         .sound = "every print returns its count; every byte arrives, in order",
         .calls = Calls::Prints,
         .pipe_size = 4096,
         .reader_chunk = 1024,
         .reader_pause = 4ms,
         .interrupts = Interrupts::Timer},
        {.fault = "SIGCHLD from exiting children, a slow reader",
         .sound = "every print returns its count; every byte arrives, in order",
         .calls = Calls::Prints,
         .pipe_size = 4096,
         .reader_chunk = 1024,
         .reader_pause = 4ms,
         .interrupts = Interrupts::ChildExits},
        {.fault = "O_NONBLOCK stdout and SIGALRM every 1 ms, a slow reader",
         .sound = "every print returns its count; every byte arrives, in order",
         .calls = Calls::Prints,
         .output = Output::NonBlockingPipe,
         .pipe_size = 4096,
         .reader_chunk = 1024,
         .reader_pause = 4ms,
         .interrupts = Interrupts::Timer},
        {.fault = "a pty in raw mode as stdout",
         .sound = "every print returns its count; the bytes arrive unchanged, CR LF and LF alike",
         .calls = Calls::Prints,
         .output = Output::RawPty,
         .long_print = 2000},

        {.fault = "a regular file as stdout, its offset kept by stdio after an fseek, the "
                  "program's text pending",
         .sound = "every print returns its count and the file holds every byte in order; after "
                  "each print ftell says the descriptor's offset",
         .calls = Calls::Prints,
         .output = Output::RegularFile},

        // What stdout names: a stream the program assigned it.
        {.fault = "stdout assigned a memory stream (open_memstream) with the program's text "
                  "pending",
         .sound = "the program's text and every print reach the memory stream, in order, each "
                  "print returning its count; fd 1 gets nothing",
         .calls = Calls::Prints,
         .output = Output::MemoryStream},
        {.fault = "stdout assigned a file opened with fopen, the program's text pending before "
                  "the long print",
         .sound = "the program's text and every print reach the file, in order, each print "
                  "returning its count; ftell says the file's size; fd 1 gets nothing",
         .calls = Calls::Prints,
         .output = Output::OpenedFile,
         .own_text_before = 4},
        {.fault = "stdout assigned a stream on fd 5, fd 1 closed, the program's text pending",
         .sound = "the program's text and every print reach fd 5, in order, each print "
                  "returning its count",
         .calls = Calls::Prints,
         .output = Output::OtherDescriptor},

        // Threads cancelled inside a call.
        {.fault = "a thread cancelled while blocked in each print on a full pipe, C++ print "
                  "included",
         .sound = "the thread ends; no lock is left held: the next print and getc from the "
                  "main thread return at once",
         .calls = Calls::CancelledInPrints},
        {.fault = "a thread cancelled while blocked in the body stage, half the body in",
         .sound = "the thread ends; the half that came is wiped and released, the record is the "
                  "caller's; the next print and getc return at once",
         .calls = Calls::CancelledInBodyStage,
         .body = cancelled_body},
        {.fault = "the control: a thread cancelled while blocked with stdout locked by "
                  "flockfile alone",
         .sound = "the lock stays held: the next print waits for ever and the alarm ends the "
                  "child",
         .calls = Calls::CancelledHoldingLock,
         .killed_by = SIGALRM},

        // Memory.
        {.fault = "allocation refused at every Nth allocation of a whole request",
         .sound = "GLib's allocations end the process with GLib's message; the library's give "
                  "their documented failure and nothing partial; no request byte left in any "
                  "released or live block",
         .calls = Calls::WholeRequest},
        {.fault = "allocation refused at every Nth allocation of a multipart request",
         .sound = "each refusal ends the process in GLib or changes nothing: no partial parse, "
                  "no request byte left in any released or live block",
         .calls = Calls::Multipart},
    };
}

// gtest names a failing row's parameter with this.
void PrintTo(const Row &row, std::ostream *out)
{
    *out << row.fault;
}

std::string test_name(const ::testing::TestParamInfo<Row> &info)
{
    std::string name;
    for (const char c : std::string_view(info.param.fault)) {
        const bool word =
            (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        if (word)
            name += c;
        else if (!name.empty() && name.back() != '_')
            name += '_';
    }
    while (!name.empty() && name.back() == '_')
        name.pop_back();
    return name;
}

// Every row needs forked children; where they cannot run at all (some
// user-mode emulators) the rows are skipped, visibly.
class Faults : public ::testing::TestWithParam<Row> {
protected:
    void SetUp() override
    {
        static const bool usable = velquarin_test::forked_children_finish();
        if (!usable)
            GTEST_SKIP() << "a forked child that exits at once was not reaped in time";
    }
};

TEST_P(Faults, SoundOutcome)
{
    check(GetParam());
}

INSTANTIATE_TEST_SUITE_P(ByCall, Faults, ::testing::ValuesIn(rows()), test_name);

} // namespace
