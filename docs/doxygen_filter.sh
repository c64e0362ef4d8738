#!/bin/sh
# Doxygen's input filter for the public header: its comments are plain C comments, so this
# hands Doxygen each one as a doc comment. The first comment describes the file; a comment on
# its own line describes what follows; one after code on the same line describes that code;
# the "/* ---- section */" rulers stay plain.
exec sed -e '1,/\/\*/ s|^/\* |/** @file\n * |' \
         -e '/^[[:space:]]*\/\* ---/b' \
         -e 's|^\([[:space:]]*\)/\* |\1/** |' \
         -e 's|\([^[:space:]/][^/]*\)[[:space:]]/\* |\1 /**< |' "$1"
