// Built against the forms layer's include paths: a system header asked for with <...> must be the
// system's, never one of the forms layer's headers of the same name. Fails to compile otherwise.
#include <memory.h>
#ifndef _MEMORY_H
#error "<memory.h> is app/memory.h, not the C library's"
#endif

#if __has_include(<form_description.h>)
#error "the forms layer's folder is searched for <...> includes"
#endif

#if __has_include(<form.h>)
#include <form.h>
#ifndef FORM_H
#error "<form.h> is app/form.h, not the system's"
#endif
#endif
