// A height-balanced binary search tree of untyped elements. The subclass
// says how elements are compared, copied in, freed and printed; the tree
// stores its own copies.
#pragma once

class Error;
class StrBuf;
class VVarTree;

class VarTreeNode {
public:
    VarTreeNode(VVarTree* tree, const void* e);
    // Frees the element and both subtrees.
    ~VarTreeNode();

    VarTreeNode(const VarTreeNode&) = delete;
    VarTreeNode& operator=(const VarTreeNode&) = delete;

    void* Value() const { return k; }
    VarTreeNode* Next() const;
    VarTreeNode* Prev() const;
    void Dump(int level) const;

    void* k;        // the stored element
    VarTreeNode* p; // parent
    VarTreeNode* l;
    VarTreeNode* r;
    int b; // height of left subtree minus height of right
    int h; // height, 1 for a leaf
    VVarTree* t;
};

class VVarTree {
public:
    enum PutMode { Insert = 0, Update = 1, Upsert = 2 };

    VVarTree() = default;
    // Subclasses Clear() in their own destructor, while their Delete can
    // still be reached.
    virtual ~VVarTree();

    VVarTree(const VVarTree&) = delete;
    VVarTree& operator=(const VVarTree&) = delete;

    virtual int Compare(const void* a, const void* b) const = 0;
    virtual void* Copy(const void* src) const = 0;
    virtual void Delete(void* e) const = 0;
    virtual void Dump(void* e, StrBuf& buf) const = 0;
    virtual int CanPut(Error* e);
    virtual void* CopyOver(void* stored, const void* src) const;
    virtual void Dump(void* e) const;

    int Count() const { return count; }
    void Clear();

    // Returns the stored element, or null when nothing was stored (the
    // mode forbade it, CanPut refused, or memory ran out: MsgDb::MaxMemory).
    void* Put(void* e, Error* err, PutMode mode);
    void* Add(void* e, Error* err) { return Put(e, err, Insert); }
    void* Replace(void* e, Error* err) { return Put(e, err, Update); }

    void* Get(const void* key) const;
    VarTreeNode* GetNode(const void* key) const;
    // The equal node, else the last node the search visited.
    VarTreeNode* Find(const void* key) const;

    int Remove(const void* key);
    int RemoveNode(VarTreeNode* node);
    // Removes the smallest element; the caller owns the returned copy.
    void* Shift();

    VarTreeNode* FirstNode() const;
    VarTreeNode* LastNode() const;

    // The cursor: Position at the first element not less than key (null:
    // the smallest), then Fetch each in order until null.
    void Position(const void* key);
    void* Fetch();

    void DumpTree() const;
    int VerifyTree() const;

private:
    void Rebalance(VarTreeNode* n);
    VarTreeNode* Rotate(VarTreeNode* x);
    VarTreeNode* RotateLeft(VarTreeNode* x);
    VarTreeNode* RotateRight(VarTreeNode* x);
    void Relink(VarTreeNode* parent, VarTreeNode* from, VarTreeNode* to);

    VarTreeNode* root = nullptr;
    VarTreeNode* iterNode = nullptr;
    int count = 0;

    friend class VarTreeNode;
};
