// SPDX-License-Identifier: ISC
// Go's mime/multipart ReadForm over a body file, everything kept in
// memory: the best of 7 timings, ns per call, as multipart_speed times
// this library on the same bytes.
//   multipart_go BODY_FILE BOUNDARY PARTS
package main

import (
	"bytes"
	"fmt"
	"mime/multipart"
	"os"
	"strconv"
	"time"
)

func readForm(body []byte, boundary string) int {
	form, err := multipart.NewReader(bytes.NewReader(body), boundary).ReadForm(1 << 40)
	if err != nil {
		fmt.Fprintln(os.Stderr, "multipart_go:", err)
		os.Exit(1)
	}
	n := 0
	for _, values := range form.Value {
		n += len(values)
	}
	return n
}

func main() {
	body, err := os.ReadFile(os.Args[1])
	if err != nil {
		fmt.Fprintln(os.Stderr, "multipart_go:", err)
		os.Exit(1)
	}
	boundary := os.Args[2]
	want, _ := strconv.Atoi(os.Args[3])
	if got := readForm(body, boundary); got != want {
		fmt.Fprintf(os.Stderr, "multipart_go: %d fields, want %d\n", got, want)
		os.Exit(1)
	}
	calls := 1
	for {
		start := time.Now()
		for i := 0; i < calls; i++ {
			readForm(body, boundary)
		}
		if time.Since(start) > 50*time.Millisecond {
			break
		}
		calls *= 2
	}
	best := -1.0
	for round := 0; round < 7; round++ {
		start := time.Now()
		for i := 0; i < calls; i++ {
			readForm(body, boundary)
		}
		ns := float64(time.Since(start).Nanoseconds()) / float64(calls)
		if best < 0 || ns < best {
			best = ns
		}
	}
	fmt.Printf("go_readform_ns %.0f\n", best)
}
