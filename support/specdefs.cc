/*
 * Builds two tables that give each form type its definition as one string. A field starts with its
 * tag, lists its attributes between single semicolons and closes with a double one; the compiler
 * joins the adjacent literals, so leaving out a ";;" would run two fields together. Runs that are
 * the same in both tables are macros, and the rows write out the fields that differ between them,
 * so an edit to a macro changes both tables at once. Either table is walked from the top until the
 * row of null pointers.
 */
#include "support/specdefs.h"

// clang-format off
// Runs of fields that both tables share.
#define D_BRANCH \
    "Branch;code:301;rq;ro;len:32;;" \
    "Update;code:302;type:date;ro;fmt:L;len:20;;" \
    "Access;code:303;type:date;ro;fmt:L;len:20;;" \
    "Owner;code:304;fmt:R;len:32;;" \
    "Description;code:306;type:text;len:128;;" \
    "Options;code:309;type:line;len:64;val:unlocked/locked;;"
// The whole change form in both tables. The seq numbers do not follow the written order: Date has
// seq:3 but stands before Client with seq:2. Only the first six fields have one.
#define D_CHANGE \
    "Change;code:201;rq;ro;fmt:L;seq:1;len:10;;" \
    "Date;code:202;type:date;ro;fmt:R;seq:3;len:20;;" \
    "Client;code:203;ro;fmt:L;seq:2;len:32;;" \
    "User;code:204;ro;fmt:L;seq:4;len:32;;" \
    "Status;code:205;ro;fmt:R;seq:5;len:10;;" \
    "Type;code:211;seq:6;type:select;fmt:L;len:10;val:public/restricted;;" \
    "ImportedBy;code:212;type:line;ro;fmt:L;len:32;;" \
    "Identity;code:213;type:line;len:32;;" \
    "Description;code:206;type:text;rq;;" \
    "JobStatus;code:207;fmt:I;type:select;;" \
    "Jobs;code:208;type:wlist;words:1;len:32;;" \
    "Stream;code:214;type:line;len:64;;" \
    "Files;code:210;type:llist;len:64;;"
// Stops before Options, whose value list is longer in specDefs by the pair noaltsync/altsync.
// Codes 301 to 304 also occur in D_BRANCH and D_LABEL, so a code identifies a field only within
// its own form type.
#define D_CLIENT_0 \
    "Client;code:301;rq;ro;seq:1;len:32;;" \
    "Update;code:302;type:date;ro;seq:2;fmt:L;len:20;;" \
    "Access;code:303;type:date;ro;seq:4;fmt:L;len:20;;" \
    "Owner;code:304;seq:3;fmt:R;len:32;;" \
    "Host;code:305;seq:5;fmt:R;len:32;;" \
    "Description;code:306;type:text;len:128;;" \
    "Root;code:307;rq;type:line;len:64;;" \
    "AltRoots;code:308;type:llist;len:64;;"
// Follows Options in both client rows and stops before Type, whose choices differ. SubmitOptions
// is one choice out of six, parted by slashes, and "+reopen" belongs to the value; the longest,
// submitunchanged+reopen, has 22 characters against len:25.
#define D_CLIENT_1 \
    "SubmitOptions;code:313;type:select;fmt:L;len:25;val:submitunchanged/submitunchanged+reopen/revertunchanged/revertunchanged+reopen/leaveunchanged/leaveunchanged+reopen;;" \
    "LineEnd;code:310;type:select;fmt:L;len:12;val:local/unix/mac/win/share;;" \
    "Stream;code:314;type:line;len:64;;" \
    "StreamAtChange;code:316;type:line;len:64;;" \
    "ServerID;code:315;type:line;ro;len:64;;"
// A run of one field, because both its neighbours differ: Type before it has one more choice in
// specDefs, and View after it has fmt:C only there.
#define D_CLIENT_2 \
    "Backup;code:319;type:select;len:10;val:enable/disable;;"
// Ends the client form in luaSpecDefs; specDefs still adds LimitView after it.
#define D_CLIENT_3 \
    "ChangeView;code:317;type:llist;len:64;;"
// The whole depot form in both tables. Map has no type while SpecMap is a wlist, so the two take
// different input despite the similar names.
#define D_DEPOT \
    "Depot;code:251;rq;ro;len:32;;" \
    "Owner;code:252;len:32;;" \
    "Date;code:253;type:date;ro;len:20;;" \
    "Description;code:254;type:text;len:128;;" \
    "Type;code:255;rq;len:10;;" \
    "Address;code:256;len:64;;" \
    "Suffix;code:258;len:64;;" \
    "StreamDepth;code:260;len:64;;" \
    "Map;code:257;rq;len:64;;" \
    "SpecMap;code:259;type:wlist;len:64;;"
// Kept to one field because specDefs puts Description (417) next, ahead of the limits, and
// luaSpecDefs has no such field.
#define D_GROUP_0 \
    "Group;code:401;rq;ro;len:32;;"
// specDefs follows this run with four more fields, codes 414 and 418 to 420, while luaSpecDefs
// goes straight on to Timeout. A limit added here appears in both tables.
#define D_GROUP_1 \
    "MaxResults;code:402;type:word;len:12;;" \
    "MaxScanRows;code:403;type:word;len:12;;" \
    "MaxLockTime;code:407;type:word;len:12;;" \
    "MaxOpenFiles;code:413;type:word;len:12;;"
// Stands alone between extra fields of specDefs: MaxCommands comes before it and IdleTimeout after
// it there, and neither is in luaSpecDefs.
#define D_GROUP_2 \
    "Timeout;code:406;type:word;len:12;;"
#define D_GROUP_3 \
    "PasswordTimeout;code:409;type:word;len:12;;" \
    "LdapConfig;code:410;type:line;len:128;;" \
    "LdapSearchQuery;code:411;type:line;len:128;;" \
    "LdapUserAttribute;code:412;type:line;len:128;;" \
    "LdapUserDNAttribute;code:416;type:line;len:128;;" \
    "Subgroups;code:404;type:wlist;len:32;opt:default;;" \
    "Owners;code:408;type:wlist;len:32;opt:default;;" \
    "Users;code:405;type:wlist;len:32;opt:default;;"
// The one shared run with pre values. Status presets open, which is also one of its val choices,
// so a change to that list has to keep the two in step; the presets of User, Date and Description
// start with a dollar sign instead.
#define D_JOB \
    "Job;code:101;rq;len:32;;" \
    "Status;code:102;type:select;rq;len:10;pre:open;val:open/suspended/closed;;" \
    "User;code:103;rq;len:32;pre:$user;;" \
    "Date;code:104;type:date;ro;len:20;pre:$now;;" \
    "Description;code:105;type:text;rq;pre:$blank;;"
// Lacks View, which the rows add because only specDefs gives it fmt:C. Options holds two pairs,
// with a comma between the pairs and a slash within each; D_BRANCH has just the first pair under
// the same code, 309.
#define D_LABEL \
    "Label;code:301;rq;ro;len:32;;" \
    "Update;code:302;type:date;ro;fmt:L;len:20;;" \
    "Access;code:303;type:date;ro;fmt:L;len:20;;" \
    "Owner;code:304;fmt:R;len:32;;" \
    "Description;code:306;type:text;len:128;;" \
    "Options;code:309;type:line;len:64;val:unlocked/locked,noautoreload/autoreload;;" \
    "Revision;code:312;type:word;words:1;len:64;;" \
    "ServerID;code:315;type:line;ro;len:64;;"
// The whole ldap form in both tables. SearchScope and GroupSearchScope offer the same three
// choices, but each has its own copy of the list.
#define D_LDAP \
    "Name;code:801;rq;len:32;;" \
    "Host;code:802;rq;type:word;words:1;len:128;;" \
    "Port;code:803;rq;type:word;words:1;len:5;;" \
    "Encryption;code:804;rq;len:10;val:none/ssl/tls;;" \
    "BindMethod;code:805;rq;len:10;val:simple/search/sasl;;" \
    "Options;code:816;type:line;len:64;val:nodowncase/downcase,nogetattrs/getattrs,norealminusername/realminusername;;" \
    "SimplePattern;code:806;type:line;len:128;;" \
    "SearchBaseDN;code:807;type:line;len:128;;" \
    "SearchFilter;code:808;type:line;len:128;;" \
    "SearchScope;code:809;len:10;val:baseonly/children/subtree;;" \
    "SearchBindDN;code:810;type:line;len:128;;" \
    "SearchPasswd;code:811;type:line;len:128;;" \
    "SaslRealm;code:812;type:line;len:128;;" \
    "GroupBaseDN;code:813;type:line;len:128;;" \
    "GroupSearchFilter;code:814;type:line;len:128;;" \
    "GroupSearchScope;code:815;len:10;val:baseonly/children/subtree;;" \
    "AttributeUid;code:817;type:line;len:128;;" \
    "AttributeName;code:818;type:line;len:128;;" \
    "AttributeEmail;code:819;type:line;len:128;;"
#define D_PROTECT \
    "SubPath;code:502;ro;len:64;;" \
    "Update;code:503;type:date;ro;fmt:L;len:20;;" \
    "Protections;code:501;fmt:C;type:wlist;words:5;opt:default;z;len:64;;"
// specDefs adds RemoteCharset after this run; luaSpecDefs ends the form here. In Options the pair
// copyrcs/nocopyrcs puts the "no" word second, while nocompress/compress puts it first, so the
// order within a pair has to be read from the list.
#define D_REMOTE \
    "RemoteID;code:851;rq;ro;len:32;;" \
    "Address;code:852;rq;type:line;len:32;;" \
    "Owner;code:853;fmt:R;len:32;;" \
    "RemoteUser;code:861;fmt:R;len:32;;" \
    "Options;code:854;type:line;len:32;val:unlocked/locked,nocompress/compress,copyrcs/nocopyrcs;;" \
    "Update;code:855;type:date;ro;fmt:L;len:20;;" \
    "Access;code:856;type:date;ro;fmt:L;len:20;;" \
    "Description;code:857;type:text;len:128;;" \
    "LastFetch;code:858;fmt:L;len:10;;" \
    "LastPush;code:859;fmt:L;len:10;;" \
    "DepotMap;code:860;type:wlist;words:2;len:64;;" \
    "ArchiveLimits;code:862;type:wlist;words:2;len:64;;"
// luaSpecDefs ends the repo form here at code 1010, and specDefs goes on with 1011 to 1014.
// Options is a select with a single pair, unlike the type:line Options of the client and label
// forms.
#define D_REPO \
    "Repo;code:1001;rq;ro;fmt:L;len:128;;" \
    "Owner;code:1002;fmt:R;len:32;;" \
    "Created;code:1003;type:date;ro;fmt:L;len:20;;" \
    "Pushed;code:1004;type:date;ro;fmt:R;len:20;;" \
    "ForkedFrom;code:1005;ro;fmt:L;len:128;;" \
    "Description;code:1006;type:text;len:128;;" \
    "DefaultBranch;code:1007;fmt:L;len:32;;" \
    "MirroredFrom;code:1008;fmt:R;len:32;;" \
    "Options;code:1009;type:select;len:10;val:lfs/nolfs;;" \
    "RuvexMirrorServerId;code:1010;fmt:L;len:32;;"
// The whole server form in both tables. It has two text fields, Description and DistributedConfig;
// Spec::Parse takes a text field as one block rather than line by line.
#define D_SERVER \
    "ServerID;code:751;rq;ro;len:32;;" \
    "Type;code:752;rq;len:32;;" \
    "Name;code:753;type:line;len:32;;" \
    "Address;code:754;type:line;len:32;;" \
    "ExternalAddress;code:755;type:line;len:32;;" \
    "Services;code:756;rq;len:128;;" \
    "Options;code:764;type:line;len:32;val:nomandatory/mandatory;;" \
    "ReplicatingFrom;code:765;type:line;len:32;;" \
    "Description;code:757;type:text;len:128;;" \
    "User;code:761;type:line;len:64;;" \
    "AllowedAddresses;code:763;type:wlist;len:64;;" \
    "UpdateCachedRepos;code:766;type:wlist;len:64;;" \
    "ClientDataFilter;code:758;type:wlist;len:64;;" \
    "RevisionDataFilter;code:759;type:wlist;len:64;;" \
    "ArchiveDataFilter;code:760;type:wlist;len:64;;" \
    "DistributedConfig;code:762;type:text;len:128;;"
// The whole spec form in both tables, and the one shared run where no field has a len. The words
// count differs by list: five for Fields, three for Formats and two for the other lists.
#define D_SPEC \
    "Fields;code:351;type:wlist;words:5;rq;;" \
    "Words;code:352;type:wlist;words:2;;" \
    "Formats;code:353;type:wlist;words:3;;" \
    "Values;code:354;type:wlist;words:2;;" \
    "Presets;code:355;type:wlist;words:2;;" \
    "Openable;code:362;type:wlist;words:2;;" \
    "Maxwords;code:361;type:wlist;words:2;;" \
    "Comments;code:356;type:text;;"
// Ends before Owner because luaSpecDefs gives the fields from Owner to Ignored an open attribute
// that specDefs leaves out. Those fields are written out in both rows, so a change meant for both
// tables has to be made twice.
#define D_STREAM_0 \
    "Stream;code:701;rq;ro;len:64;;" \
    "Update;code:705;type:date;ro;fmt:L;len:20;;" \
    "Access;code:706;type:date;ro;fmt:L;len:20;;"
#define D_STREAM_1 \
    "View;code:713;type:wlist;words:2;len:64;;" \
    "ChangeView;code:714;type:llist;ro;len:64;;"
#define D_TRIGGERS \
    "Triggers;code:551;type:wlist;words:4;len:64;opt:default;z;;"
// Stops before AuthMethod, whose choices differ between the tables. Update has seq:2 and Email
// seq:3, although Email is written first.
#define D_USER_0 \
    "User;code:651;rq;ro;seq:1;len:32;;" \
    "Type;code:660;ro;fmt:R;len:10;;" \
    "Email;code:652;fmt:R;rq;seq:3;len:32;;" \
    "Update;code:653;fmt:L;type:date;ro;seq:2;len:20;;" \
    "Access;code:654;fmt:L;type:date;ro;len:20;;" \
    "FullName;code:655;fmt:R;type:line;rq;len:32;;" \
    "JobView;code:656;type:line;len:64;;" \
    "Password;code:657;len:32;;"
// Separate from D_USER_0 because AuthMethod stands between them in both rows.
#define D_USER_1 \
    "Reviews;code:658;type:wlist;len:64;;"

const SpecDefRow specDefs[] = {
    { "branch",
      D_BRANCH
      "View;code:311;fmt:C;type:wlist;words:2;len:64;;" },
    { "change",
      D_CHANGE },
    { "client",
      D_CLIENT_0
      "Options;code:309;type:line;len:64;val:noallwrite/allwrite,noclobber/clobber,nocompress/compress,unlocked/locked,nomodtime/modtime,normdir/rmdir,noaltsync/altsync;;"
      D_CLIENT_1
      "Type;code:318;type:select;len:10;val:writeable/readonly/graph/partitioned/partitioned-jnl;;"
      D_CLIENT_2
      "View;code:311;fmt:C;type:wlist;words:2;len:64;;"
      D_CLIENT_3
      "LimitView;code:320;fmt:C;type:llist;len:64;;" },
    { "depot",
      D_DEPOT },
    { "group",
      D_GROUP_0
      "Description;code:417;type:text;len:128;;"
      D_GROUP_1
      "MaxMemory;code:414;type:word;len:12;;"
      "MaxCost;code:418;type:word;len:12;;"
      "CostThreshold;code:419;type:word;len:12;;"
      "MaxCommands;code:420;type:word;len:12;;"
      D_GROUP_2
      "IdleTimeout;code:421;type:word;len:12;;"
      D_GROUP_3 },
    { "hotfiles",
      "HotFiles;code:1051;type:wlist;words:1;len:64;opt:default;z;;" },
    { "job",
      D_JOB },
    { "label",
      D_LABEL
      "View;code:311;fmt:C;type:wlist;len:64;;" },
    { "ldap",
      D_LDAP },
    { "protect",
      D_PROTECT },
    { "remote",
      D_REMOTE
      "RemoteCharset;code:863;type:line;len:32;;" },
    { "repo",
      D_REPO
      "RuvexMirrorSecretToken;code:1011;fmt:L;len:64;;"
      "RuvexMirrorStatus;code:1012;ro;fmt:L;len:32;;"
      "RuvexMirrorExcludedBranches;code:1013;fmt:L;len:128;;"
      "RuvexMirrorHideFetchUrl;code:1014;fmt:L;len:10;;" },
    { "server",
      D_SERVER },
    { "spec",
      D_SPEC },
    { "stream",
      D_STREAM_0
      "Owner;code:704;len:32;;"
      "Name;code:703;rq;type:line;len:32;;"
      "Parent;code:702;rq;len:64;;"
      "Type;code:708;rq;len:32;;"
      "Description;code:709;type:text;len:128;;"
      "Options;code:707;type:line;len:64;val:allsubmit/ownersubmit,unlocked/locked,toparent/notoparent,fromparent/nofromparent,mergedown/mergeany;;"
      "ParentView;code:715;type:select;fmt:L;len:12;val:noinherit/inherit;;"
      "Components;code:716;type:wlist;words:3;len:64;;"
      "Paths;code:710;rq;type:wlist;words:2;maxwords:3;len:64;fmt:C;;"
      "Remapped;code:711;type:wlist;words:2;len:64;fmt:C;;"
      "Ignored;code:712;type:wlist;words:1;len:64;fmt:C;;"
      D_STREAM_1 },
    { "triggers",
      D_TRIGGERS },
    { "typemap",
      "TypeMap;code:601;fmt:C;type:wlist;words:2;len:64;opt:default;z;;" },
    { "user",
      D_USER_0
      "AuthMethod;code:662;fmt:L;len:10;val:z9/ldap;;"
      D_USER_1 },
    { nullptr, nullptr },
};

// The older table of the Lua client object: no hotfiles form and fewer
// fields and values in several others.
const SpecDefRow luaSpecDefs[] = {
    { "branch",
      D_BRANCH
      "View;code:311;type:wlist;words:2;len:64;;" },
    { "change",
      D_CHANGE },
    { "client",
      D_CLIENT_0
      "Options;code:309;type:line;len:64;val:noallwrite/allwrite,noclobber/clobber,nocompress/compress,unlocked/locked,nomodtime/modtime,normdir/rmdir;;"
      D_CLIENT_1
      "Type;code:318;type:select;len:10;val:writeable/readonly/graph/partitioned;;"
      D_CLIENT_2
      "View;code:311;type:wlist;words:2;len:64;;"
      D_CLIENT_3 },
    { "depot",
      D_DEPOT },
    { "group",
      D_GROUP_0
      D_GROUP_1
      D_GROUP_2
      D_GROUP_3 },
    { "job",
      D_JOB },
    { "label",
      D_LABEL
      "View;code:311;type:wlist;len:64;;" },
    { "ldap",
      D_LDAP },
    { "protect",
      D_PROTECT },
    { "remote",
      D_REMOTE },
    { "repo",
      D_REPO },
    { "server",
      D_SERVER },
    { "spec",
      D_SPEC },
    { "stream",
      D_STREAM_0
      "Owner;code:704;len:32;open:isolate;;"
      "Name;code:703;rq;type:line;len:32;open:isolate;;"
      "Parent;code:702;rq;len:64;open:isolate;;"
      "Type;code:708;rq;len:32;open:isolate;;"
      "Description;code:709;type:text;len:128;open:isolate;;"
      "Options;code:707;type:line;len:64;val:allsubmit/ownersubmit,unlocked/locked,toparent/notoparent,fromparent/nofromparent,mergedown/mergeany;open:isolate;;"
      "ParentView;code:NNN;rq;open:isolate;pre:inherit;val:noinherit/inherit;;"
      "Paths;code:710;rq;type:wlist;words:2;maxwords:3;len:64;open:propagate;fmt:C;;"
      "Remapped;code:711;type:wlist;words:2;len:64;open:propagate;fmt:C;;"
      "Ignored;code:712;type:wlist;words:1;len:64;open:propagate;fmt:C;;"
      D_STREAM_1 },
    { "triggers",
      D_TRIGGERS },
    { "typemap",
      "TypeMap;code:601;type:wlist;words:2;len:64;opt:default;z;;" },
    { "user",
      D_USER_0
      "AuthMethod;code:662;fmt:L;len:10;val:tarnwick/tarnwick+2fa/ldap/ldap+2fa/idp;;"
      D_USER_1 },
    { nullptr, nullptr },
};

#undef D_BRANCH
#undef D_CHANGE
#undef D_CLIENT_0
#undef D_CLIENT_1
#undef D_CLIENT_2
#undef D_CLIENT_3
#undef D_DEPOT
#undef D_GROUP_0
#undef D_GROUP_1
#undef D_GROUP_2
#undef D_GROUP_3
#undef D_JOB
#undef D_LABEL
#undef D_LDAP
#undef D_PROTECT
#undef D_REMOTE
#undef D_REPO
#undef D_SERVER
#undef D_SPEC
#undef D_STREAM_0
#undef D_STREAM_1
#undef D_TRIGGERS
#undef D_USER_0
#undef D_USER_1
// clang-format on
