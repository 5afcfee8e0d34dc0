/*
 * Converts between UTF-8 text in iobuf and encoded bytes in tbuf whenever the text buffer is
 * flushed or filled. Input the converter could not use yet moves to the front of its buffer and is
 * counted in snd for writes or tsz for reads, so the next round starts with it. The first class
 * borrows its converter from the caller; the UTF classes create their own in Open and delete it in
 * Close.
 */
#include "sys/fileiounicode.h"

#include <string.h>

#include "i18n/charcvt.h"
#include "msgs/msgsupp.h"
#include "support/error.h"
#include "support/z9tunable.h"

FileIOUnicode::FileIOUnicode(LineType lt) : FileIOBuffer(lt)
{
    tbuf.SetBufferSize(static_cast<unsigned>(BufferSize()));
}

FileIOUnicode::~FileIOUnicode() { DropOnIntr(); }

void FileIOUnicode::Translator(CharSetCvt* c)
{
    trans = c;
    if (c) {
        c->ResetCnt();
        c->IgnoreBOM();
    }
}

void FileIOUnicode::Close(Error* e)
{
    // Runs first, since a flush made during the base Close still needs trans. Afterwards a caller
    // must set the converter again.
    FileIOBuffer::Close(e);
    tsz = 0;
    trans = nullptr;
}

void FileIOUnicode::FlushBuffer(Error* e)
{
    if (!trans) {
        FileIOBuffer::FlushBuffer(e);
        return;
    }

    trans->ResetErr();
    const char* s = iobuf.Text();
    const char* se = s + snd;
    char* d = tbuf.Text();
    char* de = d + tbuf.Length();
    trans->Cvt(&s, se, &d, de);

    if (trans->LastErr() == CharSetCvt::NOMAPPING) {
        e->Set(MsgSupp::NoTrans) << trans->LineCnt() << Path();
        snd = 0;
        return;
    }
    int produced = static_cast<int>(d - tbuf.Text());
    if (produced == 0) {
        // The buffer ends inside a character: only at close.
        e->Set(MsgSupp::PartialChar);
        snd = 0;
        return;
    }
    WriteThrough(tbuf.Text(), produced, e);

    // A character cut by the end of the buffer, or what did not fit
    // because the output grows, waits for the next flush.
    int rest = static_cast<int>(se - s);
    // If a 4096-byte buffer ends with the first byte of a two-byte character, s stops at offset
    // 4095 and 1 byte stays, so snd becomes 1.
    memmove(iobuf.Text(), s, rest);
    snd = rest;
}

void FileIOUnicode::FillBuffer(Error* e)
{
    if (!trans) {
        FileIOBuffer::FillBuffer(e);
        return;
    }

    rcv = 0;
    ptr = iobuf.Text();
    int want = static_cast<int>(tbuf.Length()) - tsz;
    // Reads from the compressing layer, behind any leftover bytes, so a gzip file is unpacked
    // before conversion.
    int n = FileIOCompress::Read(tbuf.Text() + tsz, want, e);
    if (e->Test())
        return;
    if (n > 0)
        tsz += n;
    if (tsz == 0)
        return;

    trans->ResetErr();
    const char* s = tbuf.Text();
    const char* se = s + tsz;
    char* d = iobuf.Text();
    char* de = d + BufSize();
    trans->Cvt(&s, se, &d, de);
    rcv = static_cast<int>(d - iobuf.Text());

    int err = trans->LastErr();
    // A partial character is fatal only when the read came up short and at least 4 output bytes
    // were free. UTF-8 needs at most 4 per character, so the input, not a lack of space, cut it
    // off.
    if (err == CharSetCvt::NOMAPPING ||
        (err == CharSetCvt::PARTIALCHAR && n < want && de - d > 3)) {
        e->Set(MsgSupp::NoTrans) << trans->LineCnt() << Path();
        rcv = 0;
        return;
    }
    if (rcv == 0)
        e->Set(MsgSupp::PartialChar);

    int rest = static_cast<int>(se - s);
    memmove(tbuf.Text(), s, rest);
    tsz = rest;
}

FileIOUTF16::FileIOUTF16(LineType lt) : FileIOUnicode(lt)
{
    content_charSet = CharSetApi::UTF_16_BOM;
}

// A converter is released here too when the caller never closed.
FileIOUTF16::~FileIOUTF16()
{
    DropOnIntr();
    trans = nullptr;
    delete own;
}

void FileIOUTF16::SetContentCharSet() { content_charSet = CharSetApi::UTF_16_BOM; }

void FileIOUTF16::Set(const StrPtr& name) { Set(name, nullptr); }

void FileIOUTF16::Set(const StrPtr& name, Error* e)
{
    FileIOUnicode::Set(name, e);
    SetContentCharSet();
}

void FileIOUTF16::OpenWith(FileOpenMode m, CharSetCvt* c, Error* e)
{
    trans = nullptr;
    delete own;
    own = c;
    FileIOBuffer::Open(m, e);
    // Called by class name because this class's own Translator does nothing.
    FileIOUnicode::Translator(own);
}

void FileIOUTF16::Open(FileOpenMode m, Error* e)
{
    // Written little-endian with the mark FF FE; read in the order a mark
    // names, little-endian without one.
    CharSetCvt* c = m == FOM_READ ? static_cast<CharSetCvt*>(new CharSetCvtUTF168(-1, 0))
                                  : static_cast<CharSetCvt*>(new CharSetCvtUTF816(-1, 1));
    OpenWith(m, c, e);
}

void FileIOUTF16::Close(Error* e)
{
    FileIOUnicode::Close(e);
    delete own;
    own = nullptr;
}

// The base constructor sets the UTF-16 value, so it is replaced here.
FileIOUTF8::FileIOUTF8(LineType lt) : FileIOUTF16(lt) { SetContentCharSet(); }

void FileIOUTF8::SetContentCharSet()
{
    content_charSet =
        Z9Tunable::Get(Z9TUNE_FILESYS_UTF8BOM) == 1 ? CharSetApi::UTF_8_BOM : CharSetApi::UTF_8;
}

void FileIOUTF8::Set(const StrPtr& name, Error* e) { FileIOUTF16::Set(name, e); }

// The mark follows content_charSet as the constructor or Set last left it, not the tunable's value
// at this moment.
void FileIOUTF8::Open(FileOpenMode m, Error* e)
{
    CharSetCvt* c;
    if (m == FOM_READ)
        c = new CharSetCvtUTF8UTF8(-1, CharSetCvtUTF8UTF8::VALIDATE);
    else
        c = new CharSetCvtUTF8UTF8(
            1, content_charSet == CharSetApi::UTF_8_BOM ? CharSetCvtUTF8UTF8::BOM : 0);
    OpenWith(m, c, e);
}
