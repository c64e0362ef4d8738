// The small event-driven XML reader of character-set definition files: it reports entering an
// element or attribute, text values and leaving, each with the slash-separated path of names
// from the document root. The record XML_READER is in include/quarn/charset.h.
#pragma once

#include "quarn/charset.h"

extern "C" {

// Prepares a reader for a document of length bytes; callbacks may be null.
void xml_reader_init(XML_READER *reader, const char *document, size_t length, int flags,
                     void *user_data, xml_callback_fn on_enter, xml_callback_fn on_value,
                     xml_callback_fn on_leave);
// Reads the whole document: 0 on success, 1 on a syntax error or when a callback returned
// non-zero. Every failure leaves its message in error_text.
int xml_read(XML_READER *reader);

}  // extern "C"
