#ifndef VX_LOCALE_TABLE_WINDOWS_H
#define VX_LOCALE_TABLE_WINDOWS_H

#include "core/ustring.h"

// The engine locale for a Windows language id (primary language in the low
// 10 bits, sub-language above): the exact pair, else the primary language
// with sub-language 0, else "en".
String locale_from_language_id(unsigned int p_langid);

#endif
