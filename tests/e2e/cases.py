# SPDX-License-Identifier: ISC
"""The table every server runs: one request (or a burst of copies of it)
and what the answer must be. Where a server handles a request itself or
differently, the row states that server's behaviour as its expectation,
with the reason."""

from __future__ import annotations

import dataclasses
import hashlib

from client import Request

FORM = "/cgi-bin/form.cgi"
GUESTBOOK = "/cgi-bin/guestbook.cgi"
NOTE = "/cgi-bin/note.cgi"
UPLOAD = "/cgi-bin/upload.cgi"
URLENCODED = "Content-Type: application/x-www-form-urlencoded"
# The form page's body limit (form_restriction in examples/form.cpp).
FORM_LIMIT = 64 * 1024
NULL_MARK = '<em class="null">NULL (not decodable)</em>'


def pair(key: str, value: str) -> str:
    return f'<li><code class="key">{key}</code> = <code class="value">{value}</code></li>'


@dataclasses.dataclass(frozen=True)
class Expect:
    status: int | None  # None: the connection ends without an answer
    contains: tuple[str, ...] = ()  # in this order in the body
    absent: tuple[str, ...] = ()
    headers: tuple[str, ...] = ()  # "name: value", name in lower case
    empty_body: bool = False
    why: str = ""  # for a server's own expectation: what the server does
    # Another answer the server may give instead, by a race of its own;
    # THE_ROWS_ANSWER stands for the row's common expectation.
    or_else: Expect | None = None


@dataclasses.dataclass(frozen=True)
class Case:
    name: str
    request: Request
    expect: Expect
    servers: dict[str, Expect] = dataclasses.field(default_factory=dict)
    copies: int = 1  # more than one: sent all at once

    def expectation(self, server: str) -> Expect:
        expect = self.servers.get(server, self.expect)
        if expect.or_else is THE_ROWS_ANSWER:
            return dataclasses.replace(expect, or_else=self.expect)
        return expect


def urlencoded_post(target: str, body: bytes, extra_headers: tuple[str, ...] = (),
                    **options) -> Request:
    return Request("POST", target, body, headers=(URLENCODED, *extra_headers), **options)


def multipart_body(boundary: str, parts: list[tuple[str, str | None, bytes]]) -> bytes:
    """parts: (name, filename or None, content), as a browser sends them."""
    out = b""
    for name, filename, content in parts:
        out += f'--{boundary}\r\nContent-Disposition: form-data; name="{name}"'.encode()
        if filename is not None:
            out += f'; filename="{filename}"\r\nContent-Type: application/octet-stream'.encode()
        out += b"\r\n\r\n" + content + b"\r\n"
    return out + f"--{boundary}--\r\n".encode()


def multipart_post(target: str, body: bytes, boundary: str, **options) -> Request:
    return Request("POST", target, body,
                   headers=(f"Content-Type: multipart/form-data; boundary={boundary}",), **options)


def file_line(name: str, filename: str, content: bytes) -> str:
    return (f'<li id="file-{name}"><code class="filename">{filename}</code>: '
            f'<span class="size">{len(content)}</span> bytes, SHA-256 '
            f'<code class="sha256">{hashlib.sha256(content).hexdigest()}</code></li>')


# Bytes a boundary scan must not take for the boundary.
UPLOAD_BINARY = bytes(range(256)) * 40 + b"\r\n--xYzQ\r\n--xY\r\n--xYz-x\n--xYz\r\0" * 50
UPLOAD_TEXT = "Caf\u00e9 \u65e5\u672c".encode()
UPLOAD_BODY = multipart_body("xYz", [("title", None, b"Holiday <3"), ("note", None, UPLOAD_TEXT),
                                     ("first", "photo.bin", UPLOAD_BINARY),
                                     ("second", "notes \u00e9t\u00e9.txt", b"plain text\n")])
# Under nginx's own default client_max_body_size (1m), which its FastCGI
# snippet keeps: what every server of the table passes on as it is
# (body_limits.py measures the limits themselves).
UPLOAD_LARGE = bytes(i * 7 % 251 for i in range(900 * 1024))

REFUSED_LENGTH = Expect(411, ("A POST needs a Content-Length.",))
TOO_LARGE = Expect(413, ("The request body is too large.",))
METHOD_REFUSED = Expect(405, ("This page answers GET and POST only.",),
                        headers=("allow: GET, POST",))
SHORT_BODY = Expect(400, ("The request body ended before its Content-Length.",))

APACHE = ("apache-cgi", "apache-cgid")
THE_ROWS_ANSWER = Expect(None)
# mini_httpd 1.30 shuts the sending side of the connection once it has
# passed a POST body on: an answer that comes after that is lost.
MINI_POST_LOST = Expect(None, why="mini_httpd shuts its side of the connection once it has "
                                  "passed the body on: an answer after that is lost",
                        or_else=THE_ROWS_ANSWER)
NO_GUESTBOOK_DIR = Expect(500, ("The guestbook has no directory",),
                          why="mini_httpd passes no environment of its own to the program")


def each(servers: tuple[str, ...], expect: Expect) -> dict[str, Expect]:
    return {server: expect for server in servers}

CASES: tuple[Case, ...] = (
    Case("bare GET shows both forms",
         Request("GET", FORM),
         Expect(200, ('<form id="get-form" method="get">', '<input type="text" name="name">',
                      '<textarea name="message">',
                      '<input type="checkbox" name="topping" value="cheese">',
                      'id="get-submit"', '<form id="post-form" method="post">',
                      'id="post-submit"'),
                absent=('<ol id="pairs">',),
                headers=("content-type: text/html; charset=utf-8",))),
    Case("GET with a query lists its pairs in order",
         Request("GET", FORM + "?name=Ann&topping=cheese&topping=basil&message=a%3Cb%3E"),
         Expect(200, ('<span id="method">GET</span>', '<span id="content-type"></span>',
                      pair("name", "Ann"), pair("topping", "cheese"), pair("topping", "basil"),
                      pair("message", "a&lt;b&gt;")))),
    Case("urlencoded POST: '+', %-escapes, escaped '&' and '='",
         urlencoded_post(FORM + "?ignored=1",
                         b"name=Ann+Lee&message=100%25+sure%21&expr=a%3D1%26b%3D2&topping=olives"),
         Expect(200, ('<span id="method">POST</span>',
                      '<span id="content-type">application/x-www-form-urlencoded</span>',
                      pair("name", "Ann Lee"), pair("message", "100% sure!"),
                      pair("expr", "a=1&amp;b=2"), pair("topping", "olives")),
                absent=("ignored",)),
         servers={"mini-httpd": MINI_POST_LOST}),
    Case("percent-encoded UTF-8 as a browser sends it comes back NULL",
         urlencoded_post(FORM, b"name=Ren%C3%A9e&topping=basil"),
         Expect(200, (f'<code class="key">name</code> = {NULL_MARK}', pair("topping", "basil"),
                      "an escape above %7F")),
         servers={"mini-httpd": MINI_POST_LOST}),
    Case("percent-encoded UTF-8 in a query comes back NULL",
         Request("GET", FORM + "?name=Ren%C3%A9e&topping=basil"),
         Expect(200, (f'<code class="key">name</code> = {NULL_MARK}', pair("topping", "basil")))),
    Case("an undecodable key is shown as NULL",
         Request("GET", FORM + "?%zz=1"),
         Expect(200, (f'{NULL_MARK} = <code class="value">1</code>',)),
         servers={"lighttpd": Expect(200, (pair("%zz", "1"),),
                                     why="lighttpd rewrites the broken escape as %25zz")}),
    Case("a body of exactly the limit is read",
         urlencoded_post(FORM, b"big=" + b"x" * (FORM_LIMIT - 4)),
         Expect(200, (f'<span id="body-length">{FORM_LIMIT}</span>',)),
         servers={"mini-httpd": MINI_POST_LOST}),
    Case("a body over the limit gets 413",
         urlencoded_post(FORM, b"big=" + b"x" * (FORM_LIMIT - 3)),
         TOO_LARGE, servers={"mini-httpd": MINI_POST_LOST}),
    Case("a body holding NUL bytes: parsing stops at the first",
         urlencoded_post(FORM, b"a=1\0b=2"),
         Expect(200, ('<span id="body-length">7</span>', pair("a", "1")),
                absent=('<code class="key">b</code>',)),
         servers={"mini-httpd": MINI_POST_LOST}),
    Case("Content-Length: 0 parses the query string instead",
         urlencoded_post(FORM + "?from=query", b""),
         Expect(200, ('<span id="method">POST</span>', '<span id="body-length">0</span>',
                      pair("from", "query"))),
         servers={"busybox": dataclasses.replace(
             REFUSED_LENGTH, why="busybox httpd sets no CONTENT_LENGTH for an empty body")}),
    Case("a chunked POST",
         urlencoded_post(FORM, b"name=chunked&topping=cheese", chunked=True),
         Expect(200, (pair("name", "chunked"), pair("topping", "cheese"))),
         servers={
             "busybox": dataclasses.replace(
                 REFUSED_LENGTH, why="busybox httpd does not decode a chunked body and sets no "
                                     "CONTENT_LENGTH"),
             **each(APACHE, dataclasses.replace(
                 REFUSED_LENGTH, why="Apache passes the decoded body on without setting "
                                     "CONTENT_LENGTH")),
             "mini-httpd": dataclasses.replace(
                 REFUSED_LENGTH, why="mini_httpd sets no CONTENT_LENGTH for a chunked body"),
         }),
    Case("a body shorter than its Content-Length, then the client closes",
         urlencoded_post(FORM, b"name=short" + b"x" * 90, raw=True, send_only=10,
                         extra_headers=("Content-Length: 100",)),
         SHORT_BODY,
         servers={
             "lighttpd": Expect(None, why="lighttpd reads the whole body before it starts the "
                                          "program and drops the request unanswered"),
             "nginx": Expect(None, why="nginx reads the whole body before it calls fcgiwrap "
                                       "and drops the request unanswered"),
             **each(APACHE, Expect(400, ("<title>400 Bad Request</title>",),
                                   why="Apache feeds the body to the program itself and "
                                       "answers 400 when it ends early")),
             "mini-httpd": MINI_POST_LOST,
         }),
    Case("a POST without Content-Length gets 411",
         urlencoded_post(FORM, b"name=x", raw=True),
         REFUSED_LENGTH,
         servers={"lighttpd": Expect(411, ("<title>411 Length Required</title>",),
                                     why="lighttpd answers 411 itself")}),
    Case("a malformed Content-Length gets 400",
         urlencoded_post(FORM, b"name=x", raw=True,
                         extra_headers=("Content-Length: 6x",)),
         Expect(400), servers={"mini-httpd": MINI_POST_LOST}),
    Case("HEAD gets 405 without a body",
         Request("HEAD", FORM, raw=True),
         Expect(405, headers=("allow: GET, POST",), empty_body=True),
         servers={server: Expect(405, ("This page answers GET and POST only.",),
                                 headers=("allow: GET, POST",),
                                 why=f"{name} passes the program's body on for HEAD")
                  for server, name in (("busybox", "busybox httpd"), ("mini-httpd", "mini_httpd"))}),
    Case("PUT with a body gets 405",
         Request("PUT", FORM, b"name=x" * 1000),
         METHOD_REFUSED),
    Case("a burst of concurrent PUTs with bodies: each gets 405",
         Request("PUT", FORM, b"p" * 200_000),
         METHOD_REFUSED, copies=24),
    Case("a burst of concurrent bodies over the limit: each gets 413",
         urlencoded_post(FORM, b"q" * (FORM_LIMIT + 1)),
         TOO_LARGE, copies=24, servers={"mini-httpd": MINI_POST_LOST}),
    Case("control: a program that leaves a 200 KB body unread",
         Request("PUT", "/cgi-bin/undrained.cgi", b"p" * 200_000),
         Expect(405, ("The body was left unread.",)),
         servers={"nginx": Expect(502, why="fcgiwrap loses the answer of a program that left "
                                           "its body unread; nginx answers 502"),
                  "apache-cgid": Expect(None, why="mod_cgid mostly loses the answer of a "
                                                  "program that left its body unread and "
                                                  "resets the connection; a race",
                                        or_else=THE_ROWS_ANSWER)}),
    Case("the C guestbook stores an entry, escaped",
         urlencoded_post(GUESTBOOK, b"name=%3Cscript%3E&message=hello+there"),
         Expect(200, ('<p id="notice">Thank you for signing.</p>',
                      '<span class="name">&lt;script&gt;</span>',
                      '<span class="message">hello there</span>'),
                absent=("<script>",)),
         servers={"mini-httpd": MINI_POST_LOST}),
    Case("the C guestbook lists the stored entry",
         Request("GET", GUESTBOOK),
         Expect(200, ('<ul id="entries">', '<span class="name">&lt;script&gt;</span>')),
         servers={"mini-httpd": NO_GUESTBOOK_DIR}),
    Case("the C guestbook refuses an empty name",
         urlencoded_post(GUESTBOOK, b"name=&message=x"),
         Expect(400, ("A name (up to 64 bytes) and a message",)),
         servers={"mini-httpd": MINI_POST_LOST}),
    Case("the note page answers a POST with a redirect to a GET",
         urlencoded_post(NOTE, b"note=two+words+%26+%3Cb%3E"),
         Expect(303, headers=("location: /cgi-bin/note.cgi?note=two+words+%26+%3cb%3e",)),
         servers={"mini-httpd": MINI_POST_LOST}),
    Case("a note holding CR LF is only text in the redirect's query",
         urlencoded_post(NOTE, b"note=%0D%0ASet-Cookie:+session%3Devil"),
         Expect(303, headers=("location: /cgi-bin/note.cgi?note=%0d%0aSet-Cookie%3a+session%3devil",)),
         servers={"mini-httpd": MINI_POST_LOST}),
    Case("the redirected GET shows the note escaped",
         Request("GET", NOTE + "?note=two+words+%26+%3cb%3e"),
         Expect(200, ('<p id="saved">Saved: <q>two words &amp; &lt;b&gt;</q></p>',
                      '<form id="note-form" method="post">'))),
    Case("the upload form is sent as multipart/form-data",
         Request("GET", UPLOAD),
         Expect(200, ('<form id="upload-form" method="post" enctype="multipart/form-data">',
                      '<input type="file" name="first"', '<input type="file" name="second"'))),
    Case("an upload of two text fields and two files: each file's name, size and SHA-256",
         multipart_post(UPLOAD, UPLOAD_BODY, "xYz"),
         Expect(200, ('<code class="name">title</code> = <code class="value">Holiday &lt;3</code>',
                      '<code class="name">note</code> = <code class="value">Caf\u00e9 \u65e5\u672c</code>',
                      file_line("first", "photo.bin", UPLOAD_BINARY),
                      file_line("second", "notes \u00e9t\u00e9.txt", b"plain text\n"))),
         servers={"mini-httpd": MINI_POST_LOST}),
    Case("a multipart body without its closing boundary is refused whole",
         multipart_post(UPLOAD, UPLOAD_BODY[:-9], "xYz"),
         Expect(400, ("The form's multipart body is malformed. (result 32)",),
                absent=("photo.bin",)),
         servers={"mini-httpd": MINI_POST_LOST}),
    Case("a 900 KiB upload",
         multipart_post(UPLOAD, multipart_body("xYz", [("first", "large.bin", UPLOAD_LARGE)]), "xYz"),
         Expect(200, (file_line("first", "large.bin", UPLOAD_LARGE),)),
         servers={"mini-httpd": MINI_POST_LOST}),
    Case("the note page refuses a POST without a note",
         urlencoded_post(NOTE, b"other=1"),
         Expect(400, ("A note of text, up to 1000 bytes, is needed.",)),
         servers={"mini-httpd": MINI_POST_LOST}),
    # The note is UTF-8 text, as browsers send it, read by the companion.
    Case("the note page takes a UTF-8 note and redirects with it",
         urlencoded_post(NOTE, "note=Ren%C3%A9e+%E6%97%A5%E6%9C%AC+%F0%9F%98%80".encode()),
         Expect(303, headers=("location: /cgi-bin/note.cgi?note=Ren%c3%a9e+%e6%97%a5%e6%9c%ac+%f0%9f%98%80",)),
         servers={"mini-httpd": MINI_POST_LOST}),
    Case("the redirected GET shows the UTF-8 note",
         Request("GET", NOTE + "?note=Ren%c3%a9e+%e6%97%a5%e6%9c%ac+%f0%9f%98%80"),
         Expect(200, ('<p id="saved">Saved: <q>Ren\u00e9e \u65e5\u672c \U0001f600</q></p>',))),
    Case("the note page refuses a note that is not UTF-8, saying why",
         urlencoded_post(NOTE, b"note=Ren%E9e"),
         Expect(400, ("The note is not UTF-8 text: send it from a page in UTF-8.",)),
         servers={"mini-httpd": MINI_POST_LOST}),
    Case("the note page refuses an overlong form of '/'",
         urlencoded_post(NOTE, b"note=..%C0%AF.."),
         Expect(400, ("The note is not UTF-8 text: send it from a page in UTF-8.",)),
         servers={"mini-httpd": MINI_POST_LOST}),
    Case("the note page refuses a NUL in the note",
         urlencoded_post(NOTE, b"note=a%00b"),
         Expect(400, ("The note holds a NUL character (%00), which is not text.",)),
         servers={"mini-httpd": MINI_POST_LOST}),
    Case("a GET whose note is a surrogate says it is not text",
         Request("GET", NOTE + "?note=%ED%A0%80"),
         Expect(200, ('<p id="undecodable">The note in the address is not UTF-8 text.</p>',),
                absent=('<p id="saved">',))),
)

# What a deployment on Debian's own configuration must do (stock_servers.py):
# the GET of a form with a multi-line textarea, POSTs, the setting the
# configuration hands the program, and a body larger than nginx's own
# default limit, judged by the program (which drains all of it).
STOCK_CASES: tuple[Case, ...] = (
    Case("a GET form with a multi-line textarea (%0D%0A in the query)",
         Request("GET", FORM + "?name=Ann&message=line+one%0D%0Aline+two"),
         Expect(200, (pair("name", "Ann"), '<code class="key">message</code> = '
                      '<code class="value">line one'))),
    Case("an urlencoded POST",
         urlencoded_post(FORM, b"name=Ann+Lee&topping=olives"),
         Expect(200, ('<span id="method">POST</span>', pair("name", "Ann Lee"),
                      pair("topping", "olives"))),
         servers={"mini-httpd-debian": MINI_POST_LOST}),
    Case("the C guestbook stores an entry in the directory the configuration names",
         urlencoded_post(GUESTBOOK, b"name=Ann&message=hello"),
         Expect(200, ('<p id="notice">Thank you for signing.</p>',)),
         servers={"mini-httpd-debian": MINI_POST_LOST}),
    Case("the C guestbook lists it",
         Request("GET", GUESTBOOK),
         Expect(200, ('<span class="name">Ann</span>',)),
         servers={"mini-httpd-debian": NO_GUESTBOOK_DIR}),
    Case("a body over nginx's own default of 1 MiB reaches the program, which refuses it",
         urlencoded_post(FORM, b"big=" + b"x" * (1024 * 1024 + 4096 - 4)),
         TOO_LARGE, servers={"mini-httpd-debian": MINI_POST_LOST}),
)

# Rows where a CGI server's own expectation comes from the CGI gateway in
# front of the program, not from the server: behind the FastCGI twin the
# program answers as the row says. Named by (row, CGI server).
CGI_GATEWAY_ONLY = {
    ("control: a program that leaves a 200 KB body unread", "nginx"),
    ("control: a program that leaves a 200 KB body unread", "apache-cgid"),
    # mod_proxy_fcgi reads a chunked body whole and sets CONTENT_LENGTH.
    ("a chunked POST", "apache-cgi"),
}


def fastcgi_expectation(case: Case, twin: str) -> Expect:
    """A FastCGI server's expectation: its CGI twin's, but where only the
    CGI gateway made that differ from the row's."""
    if (case.name, twin) in CGI_GATEWAY_ONLY:
        return case.expect
    return case.expectation(twin)
