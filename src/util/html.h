// HTML escaping, shared by the public escaper and the escaped response.
#pragma once

namespace velquarin {

// Returns a malloc'd escaped copy of text, or null when no memory is left.
char *html_escape(const char *text) noexcept;

} // namespace velquarin
