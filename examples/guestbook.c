/* SPDX-License-Identifier: ISC */
/* A guestbook written in C: GET shows the entries and a form, POST adds
 * an entry. The entries live in one file, entries.txt, in the directory
 * named by VELQUARIN_GUESTBOOK_DIR; nothing from the request ever becomes
 * part of a path. Each entry is one line holding its name and message
 * URL-encoded and joined by a tab, so no request byte can break the
 * file's layout. */
#include <errno.h>
#include <fcntl.h>
#include <stdbool.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <glib.h>
#include <velquarin-web.h>
#include <velquarin.h>

#include "drain_body.h"
#include "refusal.h"

enum {
    NAME_MAX_BYTES = 64,
    MESSAGE_MAX_BYTES = 1000,
    /* A POST body holds both fields, each at most three bytes per byte. */
    BODY_LIMIT = 8192,
    /* Once the file is this large the book is full. */
    BOOK_MAX_BYTES = 256 * 1024,
    /* An encoded entry is at most three bytes per byte plus a tab and a
     * line feed, so reading this much always covers a full book. */
    BOOK_READ_LIMIT = BOOK_MAX_BYTES + 3 * (NAME_MAX_BYTES + MESSAGE_MAX_BYTES) + 2,
    /* The most the deployment snippets let a server pass on. */
    DRAIN_LIMIT = 4 * 1024 * 1024,
    DRAIN_IDLE_MS = 2000
};

static const CgiRequestRestrict guestbook_restriction = {CGI_REQUEST_METHOD_NONE, BODY_LIMIT};

static void answer_text(const char *status, const char *text)
{
    cgi_response_print_status(status);
    cgi_response_print_content_type("text/plain; charset=utf-8");
    cgi_response_print_crlf();
    cgi_response_print("%s", text);
}

/* The entries file, or NULL when the directory is not set or not an
 * absolute path. Released with g_free(). */
static char *book_path(void)
{
    const char *dir = getenv("VELQUARIN_GUESTBOOK_DIR");
    if (dir == NULL || dir[0] != '/')
        return NULL;
    return g_build_filename(dir, "entries.txt", NULL);
}

static bool write_all(int fd, const char *bytes, size_t count)
{
    while (count > 0) {
        ssize_t written = write(fd, bytes, count);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        bytes += written;
        count -= (size_t)written;
    }
    return true;
}

typedef enum { APPEND_OK, APPEND_FULL, APPEND_FAILED } AppendResult;

/* Appends one encoded line under an exclusive lock, so two posts at the
 * same time cannot interleave their bytes. */
static AppendResult append_line(const char *path, const char *line)
{
    int fd = open(path, O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return APPEND_FAILED;

    AppendResult result = APPEND_FAILED;
    struct stat status;
    if (flock(fd, LOCK_EX) == 0 && fstat(fd, &status) == 0) {
        if (status.st_size >= BOOK_MAX_BYTES)
            result = APPEND_FULL;
        else if (write_all(fd, line, strlen(line)))
            result = APPEND_OK;
    }
    close(fd);
    return result;
}

/* Reads at most limit bytes of the file under a shared lock into a
 * NUL-terminated buffer released with cgi_util_zero_free() over
 * *length + 1 bytes. A missing file is an empty book. */
static char *read_book(const char *path, size_t limit, size_t *length)
{
    char *text = g_malloc0(limit + 1);
    *length = 0;

    int fd = open(path, O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return text;
    if (flock(fd, LOCK_SH) == 0) {
        while (*length < limit) {
            ssize_t got = read(fd, text + *length, limit - *length);
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0)
                break;
            *length += (size_t)got;
        }
    }
    close(fd);
    return text;
}

/* Decodes one stored field and prints it escaped; a field that does not
 * decode (a damaged file) prints as nothing. */
static void print_field(const char *css_class, const char *encoded)
{
    char *text = cgi_util_str_urldecode(encoded);
    cgi_response_print("<span class=\"%s\">", css_class);
    cgi_response_print_html_escaped(text != NULL ? text : "");
    cgi_response_print("</span>");
    cgi_util_zero_free_str(text);
}

/* Prints every complete "name<TAB>message" line of the book, in place. */
static void print_entries(char *book)
{
    cgi_response_print("<ul id=\"entries\">\n");
    char *line = book;
    char *end;
    while ((end = strchr(line, '\n')) != NULL) {
        *end = '\0';
        char *tab = strchr(line, '\t');
        if (tab != NULL) {
            *tab = '\0';
            cgi_response_print("<li>");
            print_field("name", line);
            cgi_response_print(": ");
            print_field("message", tab + 1);
            cgi_response_print("</li>\n");
        }
        line = end + 1;
    }
    cgi_response_print("</ul>\n");
}

static void print_page(const char *path, const char *notice)
{
    cgi_response_print_status("200 OK");
    cgi_response_print_content_type("text/html; charset=utf-8");
    cgi_response_print_crlf();
    cgi_response_print("<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
                       "<title>Guestbook</title>\n</head>\n<body>\n<h1>Guestbook</h1>\n");
    if (notice != NULL)
        cgi_response_print("<p id=\"notice\">%s</p>\n", notice);

    size_t length;
    char *book = read_book(path, BOOK_READ_LIMIT, &length);
    print_entries(book);
    cgi_util_zero_free(book, length + 1);

    cgi_response_print("<form id=\"sign-form\" method=\"post\">\n"
                       "<p><label>Name <input type=\"text\" name=\"name\" maxlength=\"%d\">"
                       "</label></p>\n"
                       "<p><label>Message<br><textarea name=\"message\" maxlength=\"%d\">"
                       "</textarea></label></p>\n"
                       "<p><button type=\"submit\" id=\"sign-submit\">Sign</button></p>\n"
                       "</form>\n</body>\n</html>\n",
                       NAME_MAX_BYTES, MESSAGE_MAX_BYTES);
}

static bool field_fits(const char *text, size_t max_bytes)
{
    return text != NULL && text[0] != '\0' && strlen(text) <= max_bytes;
}

/* The stored line for one entry, or NULL when a field will not encode.
 * Released with cgi_util_zero_free_str(). It is formatted into a block of
 * its exact size: g_strdup_printf would grow its own, and release the
 * smaller ones unwiped. */
static char *entry_line(const char *name, const char *message)
{
    char *encoded_name = cgi_util_str_urlencode(name);
    char *encoded_message = cgi_util_str_urlencode(message);
    char *line = NULL;
    if (encoded_name != NULL && encoded_message != NULL) {
        size_t size = strlen(encoded_name) + strlen(encoded_message) + 3;
        line = g_malloc(size);
        g_snprintf(line, size, "%s\t%s\n", encoded_name, encoded_message);
    }
    cgi_util_zero_free_str(encoded_name);
    cgi_util_zero_free_str(encoded_message);
    return line;
}

static void sign(CgiRequest *request, const char *path)
{
    cgi_request_parse(request);
    const char *name = cgi_request_get_value(request, "name");
    const char *message = cgi_request_get_value(request, "message");
    if (!field_fits(name, NAME_MAX_BYTES) || !field_fits(message, MESSAGE_MAX_BYTES)) {
        answer_text("400 Bad Request",
                    "A name (up to 64 bytes) and a message (up to 1000 bytes) are needed, "
                    "in plain ASCII text.\n");
        return;
    }

    char *line = entry_line(name, message);
    AppendResult appended = line != NULL ? append_line(path, line) : APPEND_FAILED;
    cgi_util_zero_free_str(line);

    if (appended == APPEND_FULL)
        answer_text("507 Insufficient Storage", "The guestbook is full.\n");
    else if (appended == APPEND_FAILED)
        answer_text("500 Internal Server Error", "The entry could not be stored.\n");
    else
        print_page(path, "Thank you for signing.");
}

static void serve(void)
{
    char *path = book_path();
    if (path == NULL) {
        drain_request_body(DRAIN_LIMIT, DRAIN_IDLE_MS);
        answer_text("500 Internal Server Error",
                    "The guestbook has no directory: set VELQUARIN_GUESTBOOK_DIR to an "
                    "absolute path.\n");
        return;
    }

    CgiRequest *request = NULL;
    CgiRequestResult result = cgi_request_read_restricted(&request, &guestbook_restriction);
    if (result != CGI_REQUEST_OK) {
        answer_refused_read(result, guestbook_restriction.max_content_length, DRAIN_LIMIT);
    } else if (cgi_request_get_method(request) == CGI_REQUEST_METHOD_POST) {
        sign(request, path);
    } else {
        print_page(path, NULL);
    }

    cgi_request_free(request);
    g_free(path);
}

/* Once under CGI, request after request under FastCGI. */
int main(void)
{
    while (vq_fcgi_accept() >= 0)
        serve();
    return 0;
}
