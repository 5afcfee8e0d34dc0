// Stateless operations on the string types.
#pragma once

#include "support/strbuf.h"

class StrDict;
class Error;

// Allowances of StrOps::CheckStr.
enum DmtStringChecks {
    DSC_PLAIN = 0,
    DSC_CLEAN = 1,           // blanks become '_' in the caller's buffer
    DSC_EMPTY = 2,           // an empty identifier is allowed
    DSC_SLASH = 4,           // '/' is allowed (paths)
    DSC_REL = 8,             // with DSC_SLASH: no null-directory or ./.. test
    DSC_REV = 16,            // '@' and '#' are allowed
    DSC_WILD = 32,           // '*' and "..." are allowed
    DSC_DASHNUM = 64,        // a leading '-' and an all-digit name are allowed
    DSC_ANY = 128,           // alone: only the length is tested
    DSC_NOPERCENT = 256,     // "%%" is refused
    DSC_NOCOMMA = 512,       // ',' is refused
    DSC_NOTAPERCENT = 1024,  // '%' is refused
    DSC_NNEGNUM = 2048,      // an all-digit name is allowed
    DSC_EMBEDNUL = 4096,     // NUL bytes inside the length are allowed
    DSC_NOWHITESPACE = 8192, // blanks are refused
    DSC_NOEQUALS = 16384     // '=' is refused
};

// An operation that writes a StrBuf clears it first unless it is said to
// append.
class StrOps {
public:
    // Words and lines.

    // Splits buf at white space into at most maxVec words copied into tmp,
    // vec pointing at them. Double quotes group; "" inside a word is a quote.
    static int Words(StrBuf& tmp, const char* buf, char** vec, int maxVec);
    // The same with separator s; runs of it do not make empty words.
    static int Words(StrBuf& tmp, const char* buf, char** vec, int maxVec, char s);
    // Splits with "..." and '...' quoting; 0 with e set when the matcher fails.
    static int WordsQ(StrBuf& tmp, StrRef cmd, char** vec, int maxVec, Error* e);
    // Splits o's own text in place at LF, CR LF and CR.
    static int Lines(StrBuf& o, char** vec, int maxVec);

    // Case and simple edits. Case touches the ASCII letters only.
    static void Lower(StrBuf& o);
    static void Upper(StrBuf& o);
    static void Caps(StrBuf& o);
    // Appends each line of buf to o after a tab, each ended by "\n".
    static void Indent(StrBuf& o, const StrPtr& buf);
    // In place, up to the NUL.
    static void Sub(StrPtr& string, char target, char replacement);
    // Aborting the process when o is i.
    static void Replace(StrBuf& o, const StrPtr& i, const StrPtr& s, const StrPtr& r);
    // '*' becomes "...", after a '.' "%%n..." with n counting 1 to 9.
    static void ReplaceWild(StrBuf& o, const StrPtr& i);
    static void StripNewline(StrBuf& o);
    static void LFtoCRLF(const StrBuf* in, StrBuf* out);

    // Variable expansion. All append to o.

    // %name% from dict; unknown names are kept and, with u, set in it empty.
    static void Expand(StrBuf& o, const StrPtr& buf, StrDict& dict, StrDict* u = nullptr);
    // Appends buf to o under the message-format rules: %name%, %'text'%,
    // %%, and [before %name% after|alternative] sections.
    static void Expand2(StrBuf& o, const StrPtr& buf, StrDict& dict);
    // Every %name% becomes %name<i>%.
    static void AddIndex(StrBuf& o, const StrPtr& buf, int i);
    // Appends buf to o with the markers of %'text'% sections removed.
    static void RmUniquote(StrBuf& o, const StrPtr& buf);

    // Hexadecimal, Base64, digests. The writers append and terminate.

    static void OtoX(const unsigned char* octet, unsigned len, StrBuf& hex);
    static void OtoX(const StrPtr& octet, StrBuf& hex);
    static void OtoXlower(const unsigned char* octet, unsigned len, StrBuf& hex);
    static void OtoXlower(const StrPtr& octet, StrBuf& hex);
    static char OtoXlower(unsigned char nibble);
    // octetLen bytes from 2 * octetLen digits; a NUL ends the digits early
    // and the bytes left over are 0. Other non-digits give 0 nibbles.
    static void XtoO(char* hex, unsigned char* octet, int octetLen);
    // Appends length / 2 bytes; an odd last digit is ignored.
    static void XtoO(const StrPtr& hex, StrBuf& octet);
    static bool IsDigest(const StrPtr& s);
    static bool IsSha1(const StrPtr& s);

    // Length of the unpadded Base64 text of len bytes.
    static unsigned Base64Len(unsigned len);
    static void OtoBase64(const unsigned char* octet, unsigned len, StrBuf& buf);
    // octLen bytes from unpadded text; the text ends at a NUL or '=', and
    // the bytes it does not reach are 0. Characters outside the alphabet
    // count as 0.
    static void Base64toO(const char* buf, unsigned char* octet, int octLen);

    // Escapes.

    // Bytes of t become '%' and two upper-case digits ("@#%*" by default).
    static void WildToStr(const StrPtr& i, StrBuf& o, const char* t);
    static void WildToStr(const StrPtr& i, StrBuf& o);
    // The inverse: only escapes that decode to a byte of t are decoded.
    static void StrToWild(const StrPtr& i, StrBuf& o, const char* t);
    static void StrToWild(const StrPtr& i, StrBuf& o);
    // "%%" and a digit become '%' and the digit.
    static void WildCompat(const StrPtr& i, StrBuf& o);
    static void MaskNonPrintable(const StrPtr& i, StrBuf& o);
    static void EncodeNonPrintable(const StrPtr& i, StrBuf& o, int maskp = 0, int cmdSafe = 0);
    static void DecodeNonPrintable(const StrPtr& i, StrBuf& o);

    // Packed form. Pack operations append to o; unpack operations read
    // from the front of o and advance it, never past its end.

    // 4 bytes, least significant first.
    static void PackInt(StrBuf& o, int v);
    // 8 bytes, least significant first.
    static void PackInt64(StrBuf& o, long long v);
    // 4 bytes for 0 <= v < 2^31, else two words with bit 31 of the first set.
    static void PackIntV(StrBuf& o, long long v);
    // Decimal text and a NUL.
    static void PackIntA(StrBuf& o, int v);
    // Up to and including the first NUL within length, else length bytes.
    static void PackChar(StrBuf& o, const char* c, int length);
    static void PackOctet(StrBuf& o, const StrPtr& s);
    // PackInt of the length, then the bytes.
    static void PackString(StrBuf& o, const StrPtr& s);
    // PackIntA of the length, then the bytes.
    static void PackStringA(StrBuf& o, const StrPtr& s);

    // 0, consuming nothing, when fewer than 4 bytes are left.
    static int UnpackInt(StrRef& o);
    // 0, consuming nothing, when fewer than 8 bytes are left.
    static long long UnpackInt64(StrRef& o);
    // A negative packed value comes back non-negative.
    static long long UnpackIntV(StrRef& o);
    // Saturates at the int range rather than overflowing.
    static int UnpackIntA(StrRef& o);
    // Copies at most l bytes into c, stopping after a NUL; the count with
    // the NUL, or 0 when none was met.
    static int UnpackChar(StrRef& o, char* c, int l);
    // Fills the storage that s views, as far as the data goes.
    static void UnpackOctet(StrRef& o, const StrPtr& s);
    // A length beyond the bytes left is cut to them; a negative length
    // gives an empty string.
    static void UnpackString(StrRef& o, StrBuf& s);
    static void UnpackString(StrRef& o, StrRef& s);
    static void UnpackStringA(StrRef& o, StrBuf& s);
    static void UnpackStringA(StrRef& o, StrRef& s);

    // Character-set aware: the client character set of the calling thread.

    // Characters in s; bytes when no character set is chosen.
    static int CharCnt(const StrPtr& s);
    // t = at most length characters of s.
    static void CharCopy(const StrPtr& s, StrBuf& t, int length);
    // Under UTF-8, the length of the valid prefix of s.
    static int SafeLen(const StrPtr& s);

    // Depot paths.

    static void GetDepotFileExtension(const StrBuf& path, StrBuf& ext);
    // Appends the depot of "//depot/...".
    static void GetDepotName(const char* path, StrBuf& n);
    // name = path up to its (depth + 1)-th '/' after the leading "//";
    // depth, or 0 with name unchanged when there are too few.
    static int StreamNameInPath(const char* path, int depth, StrBuf& name);
    // Folds path n into the common prefix held in o.
    static void CommonPath(StrBuf& o, int& mdir, const StrPtr& n);

    // Validation, display, hashing.

    // Validates an identifier under DmtStringChecks; failures go to e.
    static void CheckStr(const StrPtr* in, int check, Error* e);
    static void Dump(const StrPtr& s);
    // Whether a variable of this name carries a secret (a password, ticket,
    // token or secret, in any case, or the single-sign-on answer "sso"):
    // traces show no such value.
    static bool IsSecretName(const StrPtr& name);
    // Appends an argument list shortened to about targetLength characters.
    static void ScrunchArgs(StrBuf& out, int argc, StrPtr* argv, int targetLength, int delim,
        const char* unsafeChars = nullptr);
    static int HashStringToBucket(const StrPtr& in, int buckets);
    static int PartitionBucketSum(const StrPtr& in, int buckets);
    static int PartitionBucketSumOnSignedCharPlatform(const StrPtr& in, int buckets);
    static int PartitionBucketSumOnUnsignedCharPlatform(const StrPtr& in, int buckets);
};
