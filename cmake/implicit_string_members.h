// Included before every C++ source of the release builds. The C++ library declares its explicit
// instantiations of std::string and std::wstring, so every member a program calls comes from
// the library's object that defines them all, and the unwind tables the linker must keep hold on
// to every one of them. Without the declarations the program compiles the members it uses, and
// the linker drops the rest.
#pragma once
#include <bits/c++config.h>
#undef _GLIBCXX_EXTERN_TEMPLATE
// -1: only basic_string's declarations go; the library's other instantiations are still used.
#define _GLIBCXX_EXTERN_TEMPLATE -1
