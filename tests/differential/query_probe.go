// SPDX-License-Identifier: ISC

// Go's side of the form differential: for each line of a file, a
// hex-encoded query string, url.ParseQuery on each '&' segment alone
// (its loop handles each on its own) and on the whole string, whose map
// must be what the segments gave. One line per input: per segment "E"
// (refused), "N" (no pair) or "P:KEY:VALUE:KEYVALID:VALUEVALID" with the
// texts in hex and whether each is valid UTF-8 (1 or 0); the line ends
// with "map-ok" or "map-differs".
//
//	query_probe INPUTS
package main

import (
	"bufio"
	"encoding/hex"
	"fmt"
	"net/url"
	"os"
	"reflect"
	"strings"
	"unicode/utf8"
)

func valid(s string) int {
	if utf8.ValidString(s) {
		return 1
	}
	return 0
}

func main() {
	if len(os.Args) != 2 {
		fmt.Fprintln(os.Stderr, "usage: query_probe INPUTS")
		os.Exit(2)
	}
	file, err := os.Open(os.Args[1])
	if err != nil {
		fmt.Fprintln(os.Stderr, err)
		os.Exit(1)
	}
	out := bufio.NewWriter(os.Stdout)
	lines := bufio.NewScanner(file)
	lines.Buffer(make([]byte, 1<<16), 1<<20)
	for lines.Scan() {
		raw, err := hex.DecodeString(lines.Text())
		if err != nil {
			fmt.Fprintln(os.Stderr, "query_probe: a malformed input line")
			os.Exit(1)
		}
		query := string(raw)
		grouped := url.Values{}
		var fields []string
		for _, segment := range strings.Split(query, "&") {
			values, err := url.ParseQuery(segment)
			switch {
			case err != nil:
				fields = append(fields, "E")
			case len(values) == 0:
				fields = append(fields, "N")
			default:
				for key, list := range values {
					value := list[0]
					grouped[key] = append(grouped[key], value)
					fields = append(fields, fmt.Sprintf("P:%s:%s:%d:%d",
						hex.EncodeToString([]byte(key)), hex.EncodeToString([]byte(value)),
						valid(key), valid(value)))
				}
			}
		}
		whole, _ := url.ParseQuery(query)
		verdict := "map-ok"
		if !reflect.DeepEqual(whole, grouped) && !(len(whole) == 0 && len(grouped) == 0) {
			verdict = "map-differs"
		}
		fmt.Fprintf(out, "%s\t%s\n", strings.Join(fields, "\t"), verdict)
	}
	if err := lines.Err(); err != nil {
		fmt.Fprintln(os.Stderr, err)
		os.Exit(1)
	}
	out.Flush()
}
