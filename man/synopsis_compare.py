# SPDX-License-Identifier: ISC
"""The comparison both synopsis checks make: every declaration the header
makes is shown on a page, and a page shows nothing the header does not
declare."""


def compare(tool, declared, pages, page_declarations, least):
    """Prints each difference and returns 1 when there is one, or when
    fewer than least declarations were read from the header."""
    shown = {}
    for page in pages:
        for declaration in page_declarations(page):
            shown.setdefault(declaration, page)
    status = 0
    for declaration in sorted(declared - shown.keys()):
        print(f"{tool}: no page shows the header's: {declaration}")
        status = 1
    for declaration in sorted(shown.keys() - declared):
        print(f"{tool}: {shown[declaration]} shows what the header does not"
              f" declare: {declaration}")
        status = 1
    if len(declared) < least:
        print(f"{tool}: only {len(declared)} declarations read from the header")
        status = 1
    return status
