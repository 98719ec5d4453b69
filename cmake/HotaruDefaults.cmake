# Compiler settings every target of the project shares: warnings as errors, and the sanitizers
# of the native test build.
function(hotaru_defaults target)
  if(MSVC)
    target_compile_options(${target} PRIVATE /W4 /WX /utf-8 /permissive-)
    target_compile_definitions(${target} PRIVATE UNICODE _UNICODE NOMINMAX WIN32_LEAN_AND_MEAN)
  else()
    target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Werror -Wshadow
                                             -Wconversion -Wno-sign-conversion)
    # The product throws and catches nothing; only the tests (GoogleTest) use exceptions.
    if(NOT HOTARU_TEST_CODE)
      target_compile_options(${target} PRIVATE -fno-exceptions)
    endif()
    if(WIN32)
      target_compile_definitions(${target} PRIVATE UNICODE _UNICODE NOMINMAX WIN32_LEAN_AND_MEAN
                                                   _WIN32_WINNT=0x0A00 WINVER=0x0A00)
    endif()
  endif()
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR})
endfunction()

if(HOTARU_SANITIZE AND NOT MSVC)
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()

if(WIN32 AND NOT MSVC)
  # Self-contained binaries: no MinGW runtime DLLs beside the program.
  add_link_options(-static -static-libgcc -static-libstdc++)
  # Every function in a section of its own, so that the linker leaves out what nothing reaches
  # (MSVC does the same in its release builds). Not -fdata-sections: with it this compiler puts
  # zero-initialised objects into .data, where they take room in the file.
  add_compile_options(-ffunction-sections)
  add_link_options(-Wl,--gc-sections)
endif()

# Code whose speed nobody notices (the windows and dialogs, the layout tool's checks and
# pictures) is optimised for size in a release; the loader, the engine and the hook library keep
# the release's optimisation for speed.
function(hotaru_optimise_for_size target)
  if(NOT MSVC)
    target_compile_options(${target} PRIVATE $<$<CONFIG:Release>:-Os>)
  endif()
endfunction()

# A Windows program of the product: the GNU C++ library's throw helpers, allocation, terminate
# handler and static guards replaced by ones that end the process on a fault
# (runtime/fault_exit_win32.cpp), so that none of the library's exception support is linked.
function(hotaru_program_without_exceptions target)
  if(TARGET hotaru_fault_exit)
    target_link_libraries(${target} PRIVATE hotaru_fault_exit)
  endif()
endfunction()
