# SPDX-License-Identifier: ISC
# Writes the HTML manual: each page through `mandoc -Thtml`, a link for
# every further name a page's NAME section declares (as the man links do),
# and index.html listing the pages. A cross reference to a page outside
# this manual (strlen(3), say) stays text rather than a dead link.
#   cmake -DMANDOC=mandoc -DOUTPUT_DIR=dir -DPAGES=a.3;b.3 -P html_manual.cmake

file(REMOVE_RECURSE ${OUTPUT_DIR})
file(MAKE_DIRECTORY ${OUTPUT_DIR})

set(index_items "")
set(written "")
# A further name must not be another page's: its link would replace it.
set(page_names "")
foreach(page IN LISTS PAGES)
  get_filename_component(page_name ${page} NAME)
  list(APPEND page_names ${page_name})
endforeach()
foreach(page IN LISTS PAGES)
  get_filename_component(page_name ${page} NAME)
  set(html ${OUTPUT_DIR}/${page_name}.html)
  execute_process(COMMAND ${MANDOC} -Thtml -Oman=%N.%S.html ${page}
                  OUTPUT_FILE ${html} RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "mandoc -Thtml ${page} failed (${status})")
  endif()
  list(APPEND written ${html})

  file(READ ${page} text)
  # A guide has no SYNOPSIS: its NAME section ends at DESCRIPTION.
  string(FIND "${text}" "\n.Sh SYNOPSIS" synopsis)
  if(synopsis LESS 0)
    string(FIND "${text}" "\n.Sh DESCRIPTION" synopsis)
  endif()
  string(SUBSTRING "${text}" 0 ${synopsis} name_section)
  string(REGEX MATCHALL "\n\\.Nm [A-Za-z_0-9.:-]+" name_lines "${name_section}")
  string(REGEX MATCH "\n\\.Nd [^\n]*" description "${name_section}")
  string(REGEX REPLACE "^\n\\.Nd " "" description "${description}")
  get_filename_component(section ${page} LAST_EXT)
  string(SUBSTRING ${section} 1 -1 section)
  set(names "")
  foreach(line IN LISTS name_lines)
    string(REGEX REPLACE "^\n\\.Nm " "" name "${line}")
    list(APPEND names ${name})
    list(FIND page_names "${name}.${section}" other_page)
    if(NOT "${name}.${section}" STREQUAL page_name AND other_page GREATER -1)
      message(FATAL_ERROR "${page_name} names ${name}, which has a page of its own")
    endif()
    if(NOT "${name}.${section}" STREQUAL page_name)
      file(CREATE_LINK ${page_name}.html ${OUTPUT_DIR}/${name}.${section}.html SYMBOLIC)
    endif()
  endforeach()
  list(JOIN names ", " names)
  string(APPEND index_items
         "<li><a href=\"${page_name}.html\">${names}(${section})</a>: ${description}</li>\n")
endforeach()

foreach(html IN LISTS written)
  file(READ ${html} text)
  string(REGEX MATCHALL "<a class=\"Xr\" href=\"[^\"]+\">" references "${text}")
  list(REMOVE_DUPLICATES references)
  foreach(reference IN LISTS references)
    string(REGEX REPLACE "^<a class=\"Xr\" href=\"([^\"]+)\">$" "\\1" target "${reference}")
    if(NOT EXISTS ${OUTPUT_DIR}/${target})
      string(REPLACE "${reference}" "<a class=\"Xr\">" text "${text}")
    endif()
  endforeach()
  # Section titles are links to themselves: keep them looking like titles.
  string(REPLACE "</head>" "  <style>a.permalink { color: inherit; text-decoration: none; }</style>\n</head>"
         text "${text}")
  file(WRITE ${html} "${text}")
endforeach()

file(WRITE ${OUTPUT_DIR}/index.html "<!DOCTYPE html>
<html lang=\"en\">
<head><meta charset=\"utf-8\"/><title>velquarin manual</title></head>
<body>
<h1>velquarin manual</h1>
<p>Start with <a href=\"velquarin.3.html\">velquarin(3)</a>, the core library,
<a href=\"velquarin-web.3.html\">velquarin-web(3)</a>, its companion, and
<a href=\"velquarin.7.html\">velquarin(7)</a>, the guide to serving and deploying.</p>
<ul>
${index_items}</ul>
</body>
</html>
")
