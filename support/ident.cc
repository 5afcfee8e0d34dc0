/*
 * Writes the legal and build text of the library into a buffer, with a few lines that depend on
 * the kind of program asking.
 */
#include "support/ident.h"

#include <cstring>

#include <openssl/crypto.h>

#include "support/strbuf.h"

void Ident::GetMessage(StrBuf* s, int isServer) const
{
    s->Clear();
    *s << "Tarnwick version-control client library.\n";
    *s << "Copyright Vantel. All rights reserved.\n";
    *s << "This product includes software developed by the OpenSSL Project\n";
    *s << "for use in the OpenSSL Toolkit (http://www.openssl.org/)\n";
    *s << "Version of OpenSSL Libraries: " << OpenSSL_version(OPENSSL_VERSION) << "\n";
    *s << "See 'z9 help [ -l ] legal' for additional license information on\n";
    *s << "these licenses and others.\n";
    // Values other than 0 and 2 add no lines here.
    if (isServer == 0) {
        *s << "Extensions/scripting support built-in.\n";
        *s << "Parallel sync threading built-in.\n";
    } else if (isServer == 2) {
        *s << "Using no memory manager.\n";
    }
    // The length test keeps the step past the marker inside the string; a null or marker-only
    // ident prints an empty revision.
    const char* id = ident ? ident : "";
    *s << "Rev. " << (strlen(id) > 4 ? id + 4 : "") << " (" << (supportDate ? supportDate : "")
       << ").\n";
}
