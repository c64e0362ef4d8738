# QUARN_SANITIZE applies to every target (library, tests, programs).
if(QUARN_SANITIZE)
  add_compile_options(-fsanitize=${QUARN_SANITIZE} -fno-omit-frame-pointer -fno-sanitize-recover=all)
  add_link_options(-fsanitize=${QUARN_SANITIZE})
endif()
if(QUARN_FUZZ)
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()
