// A byte trie mapping names to items. It is filled with insert, trimmed
// once so that each node keeps only the span of its children, and then
// searched with trimsearch.
#pragma once

class Tnode {
public:
    Tnode();
    // Deletes the whole subtree.
    ~Tnode();

    Tnode(const Tnode&) = delete;
    Tnode& operator=(const Tnode&) = delete;

    void insert(const char* key, const void* item);
    const void* search(const char* key) const;
    void Trim();
    const void* trimsearch(const char* key) const;

    // Bytes held by all nodes, and the number of live nodes.
    static int memuse;
    static int nodes;

private:
    static constexpr int fullWidth = 256;

    void TrimNode(Tnode* n);
    Tnode* Child(unsigned char c) const;

    Tnode** children;
    int nofkids;
    int offset;
    const void* EndOfCmdInvokes;
};
