// SPDX-License-Identifier: ISC
// Go's mime/multipart reader over the records multipart_compare.py writes:
// each record is a little-endian 32-bit length and the Content-Type, then
// one and the body. One JSON line a record: the parts as Go's reader gives
// them (raw, without quoted-printable decoding), or its error, and the
// error of ReadForm, which adds Go's limits.
package main

import (
	"bufio"
	"bytes"
	"crypto/sha256"
	"encoding/binary"
	"encoding/hex"
	"encoding/json"
	"errors"
	"io"
	"mime"
	"mime/multipart"
	"os"
)

type part struct {
	Name         *string `json:"name"`
	Disposition  string  `json:"disposition"`
	Dispositions int     `json:"dispositions"`
	Filename     *string `json:"filename"`
	ContentType  *string `json:"content_type"`
	Length       int     `json:"length"`
	Digest       string  `json:"digest"`
}

type outcome struct {
	MediaError string `json:"media_error,omitempty"`
	Error      string `json:"error,omitempty"`
	FormError  string `json:"form_error,omitempty"`
	Parts      []part `json:"parts"`
}

func hexText(s string) *string {
	h := hex.EncodeToString([]byte(s))
	return &h
}

func readRecord(in *bufio.Reader) ([]byte, error) {
	var length uint32
	if err := binary.Read(in, binary.LittleEndian, &length); err != nil {
		return nil, err
	}
	buf := make([]byte, length)
	_, err := io.ReadFull(in, buf)
	return buf, err
}

func parse(contentType string, body []byte) outcome {
	out := outcome{Parts: []part{}}
	mediaType, params, err := mime.ParseMediaType(contentType)
	if err != nil || mediaType != "multipart/form-data" {
		out.MediaError = "media type"
		return out
	}
	boundary, ok := params["boundary"]
	if !ok || boundary == "" {
		out.MediaError = "boundary"
		return out
	}
	reader := multipart.NewReader(bytes.NewReader(body), boundary)
	for {
		p, err := reader.NextRawPart()
		if errors.Is(err, io.EOF) {
			break
		}
		if err != nil {
			out.Error = err.Error()
			break
		}
		content, err := io.ReadAll(p)
		if err != nil {
			out.Error = err.Error()
			break
		}
		digest := sha256.Sum256(content)
		entry := part{Dispositions: len(p.Header["Content-Disposition"]),
			Length: len(content), Digest: hex.EncodeToString(digest[:])}
		// The parameters as Go's reader reads them (FileName() would
		// also cut the name down to its last path element).
		if disposition, dparams, err := mime.ParseMediaType(p.Header.Get("Content-Disposition")); err == nil {
			entry.Disposition = disposition
			if name, ok := dparams["name"]; ok {
				entry.Name = hexText(name)
			}
			if filename, ok := dparams["filename"]; ok {
				entry.Filename = hexText(filename)
			}
		}
		if values := p.Header["Content-Type"]; len(values) > 0 {
			entry.ContentType = hexText(values[0])
		}
		out.Parts = append(out.Parts, entry)
	}
	form, err := multipart.NewReader(bytes.NewReader(body), boundary).ReadForm(1 << 40)
	if err != nil {
		out.FormError = err.Error()
	} else {
		form.RemoveAll()
	}
	return out
}

func main() {
	in := bufio.NewReaderSize(os.Stdin, 1<<20)
	out := bufio.NewWriter(os.Stdout)
	defer out.Flush()
	encoder := json.NewEncoder(out)
	for {
		contentType, err := readRecord(in)
		if err != nil {
			return
		}
		body, err := readRecord(in)
		if err != nil {
			os.Exit(2)
		}
		if err := encoder.Encode(parse(string(contentType), body)); err != nil {
			os.Exit(2)
		}
	}
}
