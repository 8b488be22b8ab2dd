# Compiler settings for every target, native and cross, set once here.
# The viewer's doubles must round the same way on every machine: no fused multiply-add
# contraction and no fast-math, whatever the processor.
set(CMAKE_CXX_STANDARD 20)
set(CMAKE_CXX_STANDARD_REQUIRED ON)
set(CMAKE_CXX_EXTENSIONS OFF)
if(NOT CMAKE_BUILD_TYPE)
  set(CMAKE_BUILD_TYPE RelWithDebInfo CACHE STRING "" FORCE)
endif()

add_compile_options(-ffp-contract=off -fno-fast-math)
set(PROJECT_WARNINGS -Wall -Wextra)
if(WERROR)
  list(APPEND PROJECT_WARNINGS -Werror)
endif()

if(SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()
