/*
 * Defines one message for each debug area and each configurable, and a table that lists them all.
 * The codes run without a gap from 0x10005001 to 0x100051cb in the order of definition, and the
 * table keeps that order, so an entry's index is its code less 0x10005001. The file falls into
 * three runs: debug areas, integer configurables and string configurables. No text takes a value;
 * each only quotes the name it belongs to, so the quoted spelling is what ties a message to its
 * setting.
 */
#include "msgs/msgconfig.h"

// One message a line, as the catalog reads.
// clang-format off

// Debug levels of the areas.
const ErrorId MsgConfig::Db = { 0x10005001, "Debug level of the 'db' area." };
// The numbering starts at 1 while the table starts at 0: this code ends in 002, so the entry is
// All[1]. The same step of one holds down to the last message.
const ErrorId MsgConfig::Diff = { 0x10005002, "Debug level of the 'diff' area." };
// This area and the next differ by a single letter, 'dm' and 'dmc'. The quotes in the text close
// the name, so a search for the quoted form finds just one of them.
const ErrorId MsgConfig::Dm = { 0x10005003, "Debug level of the 'dm' area." };
const ErrorId MsgConfig::Dmc = { 0x10005004, "Debug level of the 'dmc' area." };
const ErrorId MsgConfig::Ftp = { 0x10005005, "Debug level of the 'ftp' area." };
const ErrorId MsgConfig::Handle = { 0x10005006, "Debug level of the 'handle' area." };
// Stands for the debug area alone. The configurables that begin with 'lbr.' have members of their
// own further down, and their texts open with "Configurable" instead of "Debug level".
const ErrorId MsgConfig::Lbr = { 0x10005007, "Debug level of the 'lbr' area." };
// A short, common word like this one is harmless as a name because it lives inside the class;
// other code has to write MsgConfig::Map.
const ErrorId MsgConfig::Map = { 0x10005008, "Debug level of the 'map' area." };
const ErrorId MsgConfig::Net = { 0x10005009, "Debug level of the 'net' area." };
// The codes count in hexadecimal, so 00a follows 009 here. This is the tenth area and not the
// start of a new block.
const ErrorId MsgConfig::Options = { 0x1000500a, "Debug level of the 'options' area." };
const ErrorId MsgConfig::Peek = { 0x1000500b, "Debug level of the 'peek' area." };
const ErrorId MsgConfig::Rcs = { 0x1000500c, "Debug level of the 'rcs' area." };
const ErrorId MsgConfig::Records = { 0x1000500d, "Debug level of the 'records' area." };
const ErrorId MsgConfig::Rpc = { 0x1000500e, "Debug level of the 'rpc' area." };
const ErrorId MsgConfig::Server = { 0x1000500f, "Debug level of the 'server' area." };
// The last digits read 010, which is sixteen: Spec is the sixteenth message and stands at All[15].
// Reading the code as decimal would miss the entry by six.
const ErrorId MsgConfig::Spec = { 0x10005010, "Debug level of the 'spec' area." };
const ErrorId MsgConfig::Track = { 0x10005011, "Debug level of the 'track' area." };
const ErrorId MsgConfig::Ob = { 0x10005012, "Debug level of the 'ob' area." };
const ErrorId MsgConfig::Viewgen = { 0x10005013, "Debug level of the 'viewgen' area." };
const ErrorId MsgConfig::Rpl = { 0x10005014, "Debug level of the 'rpl' area." };
// The area is named 'ssl', and settings that start with 'ssl.' appear in both later runs, ten
// among the integers and six among the strings. None of them shares this message.
const ErrorId MsgConfig::Ssl = { 0x10005015, "Debug level of the 'ssl' area." };
const ErrorId MsgConfig::Time = { 0x10005016, "Debug level of the 'time' area." };
const ErrorId MsgConfig::Cluster = { 0x10005017, "Debug level of the 'cluster' area." };
const ErrorId MsgConfig::Zk = { 0x10005018, "Debug level of the 'zk' area." };
const ErrorId MsgConfig::Ldap = { 0x10005019, "Debug level of the 'ldap' area." };
const ErrorId MsgConfig::Dvcs = { 0x1000501a, "Debug level of the 'dvcs' area." };
const ErrorId MsgConfig::Graph = { 0x1000501b, "Debug level of the 'graph' area." };
const ErrorId MsgConfig::Ruvex = { 0x1000501c, "Debug level of the 'ruvex' area." };
const ErrorId MsgConfig::Fovr = { 0x1000501d, "Debug level of the 'fovr' area." };
const ErrorId MsgConfig::Script = { 0x1000501e, "Debug level of the 'script' area." };
const ErrorId MsgConfig::Stg = { 0x1000501f, "Debug level of the 'stg' area." };
// The code ends in 020, so 32 messages have been defined up to here and the table entry is
// All[31].
const ErrorId MsgConfig::Thread = { 0x10005020, "Debug level of the 'thread' area." };
const ErrorId MsgConfig::Exts = { 0x10005021, "Debug level of the 'exts' area." };
const ErrorId MsgConfig::Protect = { 0x10005022, "Debug level of the 'protect' area." };
const ErrorId MsgConfig::Heartbeat = { 0x10005023, "Debug level of the 'heartbeat' area." };
const ErrorId MsgConfig::Shelve = { 0x10005024, "Debug level of the 'shelve' area." };
const ErrorId MsgConfig::Sqw = { 0x10005025, "Debug level of the 'sqw' area." };
const ErrorId MsgConfig::Stm = { 0x10005026, "Debug level of the 'stm' area." };
const ErrorId MsgConfig::Pcheck = { 0x10005027, "Debug level of the 'pcheck' area." };
const ErrorId MsgConfig::Topology = { 0x10005028, "Debug level of the 'topology' area." };
const ErrorId MsgConfig::Resource = { 0x10005029, "Debug level of the 'resource' area." };
const ErrorId MsgConfig::S3 = { 0x1000502a, "Debug level of the 's3' area." };
const ErrorId MsgConfig::Suptool = { 0x1000502b, "Debug level of the 'suptool' area." };
const ErrorId MsgConfig::Elog = { 0x1000502c, "Debug level of the 'elog' area." };
const ErrorId MsgConfig::Dltxfer = { 0x1000502d, "Debug level of the 'dltxfer' area." };
const ErrorId MsgConfig::Perf = { 0x1000502e, "Debug level of the 'perf' area." };
// Last of the 47 debug areas, as 0x2f is 47. The integer configurables go on at 030 with no gap,
// so an area put in after this line would need a code from beyond the end of the file or a
// renumbering of everything below.
const ErrorId MsgConfig::Webserver = { 0x1000502f, "Debug level of the 'webserver' area." };

// Integer configurables.
const ErrorId MsgConfig::ClusterJournalShared = { 0x10005030, "Configurable 'cluster.journal.shared'." };
// Shows how a member name comes from a setting: the dots go and each part gets a capital, so
// 'db.checkpoint.bufsize' becomes DbCheckpointBufsize. The way back is just as direct, since each
// capital marks the place of a dot, except in the two names that hold underscores.
const ErrorId MsgConfig::DbCheckpointBufsize = { 0x10005031, "Configurable 'db.checkpoint.bufsize'." };
const ErrorId MsgConfig::DbCheckpointThreads = { 0x10005032, "Configurable 'db.checkpoint.threads'." };
const ErrorId MsgConfig::DbCheckpointWorklevel = { 0x10005033, "Configurable 'db.checkpoint.worklevel'." };
const ErrorId MsgConfig::DbCheckpointReqlevel = { 0x10005034, "Configurable 'db.checkpoint.reqlevel'." };
const ErrorId MsgConfig::DbCheckpointNumfiles = { 0x10005035, "Configurable 'db.checkpoint.numfiles'." };
const ErrorId MsgConfig::DbExperimentalLogging = { 0x10005036, "Configurable 'db.experimental.logging'." };
const ErrorId MsgConfig::DbInternalRepair = { 0x10005037, "Configurable 'db.internal.repair'." };
// Differs by one letter from DmIsalive, both in the member and in the quoted name. The codes are
// far apart, 038 and 07f, which makes a mix-up easy to see there but not in the name.
const ErrorId MsgConfig::DbIsalive = { 0x10005038, "Configurable 'db.isalive'." };
const ErrorId MsgConfig::DbJnlackShared = { 0x10005039, "Configurable 'db.jnlack.shared'." };
// The capital J after Db stands for a dot: the setting is 'db.journalrotate.warnthresh'. The
// members that begin with Dbjournal belong to the separate prefix 'dbjournal.'.
const ErrorId MsgConfig::DbJournalrotateWarnthresh = { 0x1000503a, "Configurable 'db.journalrotate.warnthresh'." };
const ErrorId MsgConfig::DbMonitorAddthresh = { 0x1000503b, "Configurable 'db.monitor.addthresh'." };
const ErrorId MsgConfig::DbMonitorInterval = { 0x1000503c, "Configurable 'db.monitor.interval'." };
const ErrorId MsgConfig::DbMonitorMinruntime = { 0x1000503d, "Configurable 'db.monitor.minruntime'." };
const ErrorId MsgConfig::DbMonitorTermAllow = { 0x1000503e, "Configurable 'db.monitor.term.allow'." };
// Comes after the 'term.allow' entry although it would sort before it. The order of the file is
// that of the codes and not of the alphabet, so a binary search by name over the table would not
// work.
const ErrorId MsgConfig::DbMonitorShared = { 0x1000503f, "Configurable 'db.monitor.shared'." };
const ErrorId MsgConfig::DbPageMigrate = { 0x10005040, "Configurable 'db.page.migrate'." };
const ErrorId MsgConfig::DbPartitionDropondelete = { 0x10005041, "Configurable 'db.partition.dropondelete'." };
const ErrorId MsgConfig::DbPartitionVerify = { 0x10005042, "Configurable 'db.partition.verify'." };
// The name 'db.peeking' is a setting in its own right and also the beginning of
// 'db.peeking.usemaxlock' on the next line. A comparison has to cover the whole name, because a
// match on the beginning would accept both.
const ErrorId MsgConfig::DbPeeking = { 0x10005043, "Configurable 'db.peeking'." };
const ErrorId MsgConfig::DbPeekingUsemaxlock = { 0x10005044, "Configurable 'db.peeking.usemaxlock'." };
const ErrorId MsgConfig::DbReorgDisable = { 0x10005045, "Configurable 'db.reorg.disable'." };
const ErrorId MsgConfig::DbReorgMisorder = { 0x10005046, "Configurable 'db.reorg.misorder'." };
const ErrorId MsgConfig::DbReorgOccup = { 0x10005047, "Configurable 'db.reorg.occup'." };
const ErrorId MsgConfig::DbRtIo = { 0x10005048, "Configurable 'db.rt.io'." };
const ErrorId MsgConfig::DbTrylock = { 0x10005049, "Configurable 'db.trylock'." };
// From here the prefix is 'dbarray.', one word without a dot after db, which is why the member has
// a small a. It is followed by 'dbjournal.' and 'dbopen.' built the same way, and the 'db.'
// settings end with the line above.
const ErrorId MsgConfig::DbarrayPutcheck = { 0x1000504a, "Configurable 'dbarray.putcheck'." };
const ErrorId MsgConfig::DbarrayReserve = { 0x1000504b, "Configurable 'dbarray.reserve'." };
const ErrorId MsgConfig::DbjournalBufsize = { 0x1000504c, "Configurable 'dbjournal.bufsize'." };
const ErrorId MsgConfig::DbjournalWordsize = { 0x1000504d, "Configurable 'dbjournal.wordsize'." };
// Another name that is also the start of a longer one: 'dbopen.cache' and 'dbopen.cache.wide' are
// two settings with the codes 04e and 04f.
const ErrorId MsgConfig::DbopenCache = { 0x1000504e, "Configurable 'dbopen.cache'." };
const ErrorId MsgConfig::DbopenCacheWide = { 0x1000504f, "Configurable 'dbopen.cache.wide'." };
const ErrorId MsgConfig::DbopenFreepct = { 0x10005050, "Configurable 'dbopen.freepct'." };
const ErrorId MsgConfig::DbopenMismatchDelay = { 0x10005051, "Configurable 'dbopen.mismatch.delay'." };
// The last part, 'nofsync', returns under a second prefix in RcsNofsync. The texts differ only in
// what stands before the dot, so the prefix must not be dropped when a message is quoted.
const ErrorId MsgConfig::DbopenNofsync = { 0x10005052, "Configurable 'dbopen.nofsync'." };
const ErrorId MsgConfig::DbopenPagesize = { 0x10005053, "Configurable 'dbopen.pagesize'." };
const ErrorId MsgConfig::DbopenRetry = { 0x10005054, "Configurable 'dbopen.retry'." };
const ErrorId MsgConfig::DiffBinaryRcs = { 0x10005055, "Configurable 'diff.binary.rcs'." };
// The digit at the end belongs to the setting's name and is no index. The names with 1 and 2 are
// separate messages with neighbouring codes, and 'diff.sthresh' after them has no digit at all.
const ErrorId MsgConfig::DiffSlimit1 = { 0x10005056, "Configurable 'diff.slimit1'." };
const ErrorId MsgConfig::DiffSlimit2 = { 0x10005057, "Configurable 'diff.slimit2'." };
const ErrorId MsgConfig::DiffSthresh = { 0x10005058, "Configurable 'diff.sthresh'." };
// Opens the longest run with one prefix: the 'dm.' settings take the codes 059 to 0bc, which makes
// 100 messages. Every member in it starts with Dm and a capital, unlike the area Dmc above.
const ErrorId MsgConfig::DmAltsyncEnforce = { 0x10005059, "Configurable 'dm.altsync.enforce'." };
const ErrorId MsgConfig::DmAnnotateMaxsize = { 0x1000505a, "Configurable 'dm.annotate.maxsize'." };
const ErrorId MsgConfig::DmBatchDomains = { 0x1000505b, "Configurable 'dm.batch.domains'." };
const ErrorId MsgConfig::DmBatchNet = { 0x1000505c, "Configurable 'dm.batch.net'." };
// Three prefixes lie close together here: 'dm.change.', 'dm.changes.' and 'dm.changeview.'. In the
// members only the small letters after DmChange tell them apart, as in DmChangeSkipkeyed,
// DmChangesThresh1 and DmChangeviewOpenable.
const ErrorId MsgConfig::DmChangeRestrictPending = { 0x1000505d, "Configurable 'dm.change.restrict.pending'." };
const ErrorId MsgConfig::DmChangeSkipkeyed = { 0x1000505e, "Configurable 'dm.change.skipkeyed'." };
// The two thresholds are numbered from 1, as are those of 'dm.revcx.' further down. The last part
// is spelled the same in both families, so the middle part is what identifies the setting.
const ErrorId MsgConfig::DmChangesThresh1 = { 0x1000505f, "Configurable 'dm.changes.thresh1'." };
const ErrorId MsgConfig::DmChangesThresh2 = { 0x10005060, "Configurable 'dm.changes.thresh2'." };
const ErrorId MsgConfig::DmChangeviewOpenable = { 0x10005061, "Configurable 'dm.changeview.openable'." };
const ErrorId MsgConfig::DmClientInitroot = { 0x10005062, "Configurable 'dm.client.initroot'." };
const ErrorId MsgConfig::DmClientLimitprotects = { 0x10005063, "Configurable 'dm.client.limitprotects'." };
const ErrorId MsgConfig::DmConfigureCommentMandatory = { 0x10005064, "Configurable 'dm.configure.comment.mandatory'." };
const ErrorId MsgConfig::DmCopyAttributes = { 0x10005065, "Configurable 'dm.copy.attributes'." };
const ErrorId MsgConfig::DmCopyMovewarn = { 0x10005066, "Configurable 'dm.copy.movewarn'." };
// Accessupdate comes first and accessforce second, with codes one apart. The pair for 'dm.user.'
// keeps the same order at 0b0 and 0b1, whereas 'dm.shelve.' has an accessupdate and no
// accessforce.
const ErrorId MsgConfig::DmDomainAccessupdate = { 0x10005067, "Configurable 'dm.domain.accessupdate'." };
const ErrorId MsgConfig::DmDomainAccessforce = { 0x10005068, "Configurable 'dm.domain.accessforce'." };
const ErrorId MsgConfig::DmDvcsAllowcasemismatch = { 0x10005069, "Configurable 'dm.dvcs.allowcasemismatch'." };
const ErrorId MsgConfig::DmFetchPreservechangenumbers = { 0x1000506a, "Configurable 'dm.fetch.preservechangenumbers'." };
// The setting has only one dot, 'dm.flushforce', and so the f of force stays small. Writing the
// member as DmFlushForce would name something that is not defined here.
const ErrorId MsgConfig::DmFlushforce = { 0x1000506b, "Configurable 'dm.flushforce'." };
const ErrorId MsgConfig::DmFlushtry = { 0x1000506c, "Configurable 'dm.flushtry'." };
// First of three 'dm.fstat.' entries, 06d to 06f. The next code is 070, because hexadecimal
// carries after f.
const ErrorId MsgConfig::DmFstatOutputthreshold = { 0x1000506d, "Configurable 'dm.fstat.outputthreshold'." };
const ErrorId MsgConfig::DmFstatMaxcontent = { 0x1000506e, "Configurable 'dm.fstat.maxcontent'." };
const ErrorId MsgConfig::DmFstatMaxattrsize = { 0x1000506f, "Configurable 'dm.fstat.maxattrsize'." };
// A setting whose middle part is also the name of a debug area. The area message is
// MsgConfig::Graph with code 01b; this one has 070 and speaks of a configurable.
const ErrorId MsgConfig::DmGraphEnabled = { 0x10005070, "Configurable 'dm.graph.enabled'." };
// The three 'dm.grep.' names all start their last part with max, so the ending decides: line
// length, revisions or context, at 071, 072 and 073.
const ErrorId MsgConfig::DmGrepMaxlinelength = { 0x10005071, "Configurable 'dm.grep.maxlinelength'." };
const ErrorId MsgConfig::DmGrepMaxrevs = { 0x10005072, "Configurable 'dm.grep.maxrevs'." };
const ErrorId MsgConfig::DmGrepMaxcontext = { 0x10005073, "Configurable 'dm.grep.maxcontext'." };
const ErrorId MsgConfig::DmGroupHideinfo = { 0x10005074, "Configurable 'dm.group.hideinfo'." };
const ErrorId MsgConfig::DmHavePreload = { 0x10005075, "Configurable 'dm.have.preload'." };
const ErrorId MsgConfig::DmInfoHide = { 0x10005076, "Configurable 'dm.info.hide'." };
// Eight settings share the prefix 'dm.integ.', from 077 to 07e. The code after them, 07f, already
// belongs to 'dm.isalive'.
const ErrorId MsgConfig::DmIntegEngine = { 0x10005077, "Configurable 'dm.integ.engine'." };
const ErrorId MsgConfig::DmIntegMaxact = { 0x10005078, "Configurable 'dm.integ.maxact'." };
const ErrorId MsgConfig::DmIntegMaxbranch = { 0x10005079, "Configurable 'dm.integ.maxbranch'." };
const ErrorId MsgConfig::DmIntegMultiplestreams = { 0x1000507a, "Configurable 'dm.integ.multiplestreams'." };
// The dot after stream makes this 'dm.integ.stream.allowdepotfilespec', while the next entry is
// 'dm.integ.streamspec' in one word. The capital A here and the small s there mirror that
// difference.
const ErrorId MsgConfig::DmIntegStreamAllowdepotfilespec = { 0x1000507b, "Configurable 'dm.integ.stream.allowdepotfilespec'." };
const ErrorId MsgConfig::DmIntegStreamspec = { 0x1000507c, "Configurable 'dm.integ.streamspec'." };
const ErrorId MsgConfig::DmIntegTweaks = { 0x1000507d, "Configurable 'dm.integ.tweaks'." };
const ErrorId MsgConfig::DmIntegUndo = { 0x1000507e, "Configurable 'dm.integ.undo'." };
const ErrorId MsgConfig::DmIsalive = { 0x1000507f, "Configurable 'dm.isalive'." };
const ErrorId MsgConfig::DmKeysHide = { 0x10005080, "Configurable 'dm.keys.hide'." };
const ErrorId MsgConfig::DmLabelsSearchAutoreload = { 0x10005081, "Configurable 'dm.labels.search.autoreload'." };
// Singular 'dm.lock.batch' stands next to the plural 'dm.locks.' family that follows. One letter
// separates the prefixes, so a search for DmLock finds four members of two kinds.
const ErrorId MsgConfig::DmLockBatch = { 0x10005082, "Configurable 'dm.lock.batch'." };
const ErrorId MsgConfig::DmLocksExclBatchNet = { 0x10005083, "Configurable 'dm.locks.excl.batch.net'." };
// Here 'global' is followed directly by 'batch.net'; the next entry puts 'result' in between. The
// two texts are otherwise alike, and the codes are 084 and 085.
const ErrorId MsgConfig::DmLocksGlobalBatchNet = { 0x10005084, "Configurable 'dm.locks.global.batch.net'." };
const ErrorId MsgConfig::DmLocksGlobalResultBatchNet = { 0x10005085, "Configurable 'dm.locks.global.result.batch.net'." };
const ErrorId MsgConfig::DmMaxkey = { 0x10005086, "Configurable 'dm.maxkey'." };
const ErrorId MsgConfig::DmObliterateSkiphave = { 0x10005087, "Configurable 'dm.obliterate.skiphave'." };
const ErrorId MsgConfig::DmObliterateSkiplabel = { 0x10005088, "Configurable 'dm.obliterate.skiplabel'." };
const ErrorId MsgConfig::DmOpenShowGloballocks = { 0x10005089, "Configurable 'dm.open.show.globallocks'." };
const ErrorId MsgConfig::DmPasswordMinlength = { 0x1000508a, "Configurable 'dm.password.minlength'." };
const ErrorId MsgConfig::DmPopulateSkipkeyed = { 0x1000508b, "Configurable 'dm.populate.skipkeyed'." };
const ErrorId MsgConfig::DmPopulateSkippending = { 0x1000508c, "Configurable 'dm.populate.skippending'." };
// Four entries begin with 'dm.protects.', 08d to 090. The words 'dm.proxy.protects' and
// 'dm.subprotects.grant.admin' also contain protects but belong to other prefixes, so a search for
// that word alone finds more than this group.
const ErrorId MsgConfig::DmProtectsAllowAdmin = { 0x1000508d, "Configurable 'dm.protects.allow.admin'." };
const ErrorId MsgConfig::DmProtectsExclusioncheck = { 0x1000508e, "Configurable 'dm.protects.exclusioncheck'." };
const ErrorId MsgConfig::DmProtectsHide = { 0x1000508f, "Configurable 'dm.protects.hide'." };
const ErrorId MsgConfig::DmProtectsStreamspec = { 0x10005090, "Configurable 'dm.protects.streamspec'." };
const ErrorId MsgConfig::DmProxyProtects = { 0x10005091, "Configurable 'dm.proxy.protects'." };
// Start of the seven 'dm.quick.' settings, 092 to 098. They differ only in their last part, and
// each last part is a single word, so every member is DmQuick plus one capitalised word.
const ErrorId MsgConfig::DmQuickClients = { 0x10005092, "Configurable 'dm.quick.clients'." };
const ErrorId MsgConfig::DmQuickDomains = { 0x10005093, "Configurable 'dm.quick.domains'." };
const ErrorId MsgConfig::DmQuickHave = { 0x10005094, "Configurable 'dm.quick.have'." };
const ErrorId MsgConfig::DmQuickInteg = { 0x10005095, "Configurable 'dm.quick.integ'." };
const ErrorId MsgConfig::DmQuickResolve = { 0x10005096, "Configurable 'dm.quick.resolve'." };
const ErrorId MsgConfig::DmQuickRev = { 0x10005097, "Configurable 'dm.quick.rev'." };
const ErrorId MsgConfig::DmQuickWorking = { 0x10005098, "Configurable 'dm.quick.working'." };
// Ends in 'scanthresh' as one part, hence the small t. Compare 'dm.rev.scan.thresh' a few lines
// on, which has a dot there and gives DmRevScanThresh with a capital T.
const ErrorId MsgConfig::DmRenameuserScanthresh = { 0x10005099, "Configurable 'dm.renameuser.scanthresh'." };
const ErrorId MsgConfig::DmReopenBatch = { 0x1000509a, "Configurable 'dm.reopen.batch'." };
const ErrorId MsgConfig::DmRepoNoautocreate = { 0x1000509b, "Configurable 'dm.repo.noautocreate'." };
const ErrorId MsgConfig::DmRepoUnpack = { 0x1000509c, "Configurable 'dm.repo.unpack'." };
const ErrorId MsgConfig::DmResolveAttrib = { 0x1000509d, "Configurable 'dm.resolve.attrib'." };
const ErrorId MsgConfig::DmResolveIgnoredeleted = { 0x1000509e, "Configurable 'dm.resolve.ignoredeleted'." };
// The code ends in 09f and the next in 0a0, an ordinary carry to the next digit. As the 159th
// message it stands at All[158].
const ErrorId MsgConfig::DmRevScanThresh = { 0x1000509f, "Configurable 'dm.rev.scan.thresh'." };
const ErrorId MsgConfig::DmRevcxThresh1 = { 0x100050a0, "Configurable 'dm.revcx.thresh1'." };
const ErrorId MsgConfig::DmRevcxThresh2 = { 0x100050a1, "Configurable 'dm.revcx.thresh2'." };
// Shares its last part with 'dm.reopen.batch' and 'dm.lock.batch'. The three have the codes 0a2,
// 09a and 082 and are unrelated as far as this file goes.
const ErrorId MsgConfig::DmRevertBatch = { 0x100050a2, "Configurable 'dm.revert.batch'." };
// The whole of 'rotatelogwithjnl' is one part, so the member has only two capitals although the
// name reads like four words.
const ErrorId MsgConfig::DmRotatelogwithjnl = { 0x100050a3, "Configurable 'dm.rotatelogwithjnl'." };
const ErrorId MsgConfig::DmShelveAccessupdate = { 0x100050a4, "Configurable 'dm.shelve.accessupdate'." };
const ErrorId MsgConfig::DmShelveMaxfiles = { 0x100050a5, "Configurable 'dm.shelve.maxfiles'." };
const ErrorId MsgConfig::DmShelveMaxsize = { 0x100050a6, "Configurable 'dm.shelve.maxsize'." };
const ErrorId MsgConfig::DmShelvePromote = { 0x100050a7, "Configurable 'dm.shelve.promote'." };
const ErrorId MsgConfig::DmStatusMatchlines = { 0x100050a8, "Configurable 'dm.status.matchlines'." };
const ErrorId MsgConfig::DmStatusMatchsize = { 0x100050a9, "Configurable 'dm.status.matchsize'." };
// Three 'dm.stream.' entries start here. The third has a further level,
// 'dm.stream.sparse.branchmax', and 'dm.sync.streamchange' after it mentions stream only in its
// last part.
const ErrorId MsgConfig::DmStreamParentview = { 0x100050aa, "Configurable 'dm.stream.parentview'." };
const ErrorId MsgConfig::DmStreamComponents = { 0x100050ab, "Configurable 'dm.stream.components'." };
const ErrorId MsgConfig::DmStreamSparseBranchmax = { 0x100050ac, "Configurable 'dm.stream.sparse.branchmax'." };
const ErrorId MsgConfig::DmSyncStreamchange = { 0x100050ad, "Configurable 'dm.sync.streamchange'." };
const ErrorId MsgConfig::DmSubprotectsGrantAdmin = { 0x100050ae, "Configurable 'dm.subprotects.grant.admin'." };
const ErrorId MsgConfig::DmTopologyLastseenupdate = { 0x100050af, "Configurable 'dm.topology.lastseenupdate'." };
// The thirteen 'dm.user.' settings, 0b0 to 0bc, close the 'dm.' run. The prefix 'dm.renameuser.'
// above is a different one in spite of the shared word.
const ErrorId MsgConfig::DmUserAccessupdate = { 0x100050b0, "Configurable 'dm.user.accessupdate'." };
const ErrorId MsgConfig::DmUserAccessforce = { 0x100050b1, "Configurable 'dm.user.accessforce'." };
const ErrorId MsgConfig::DmUserAccessmode = { 0x100050b2, "Configurable 'dm.user.accessmode'." };
const ErrorId MsgConfig::DmUserAllowselfupdate = { 0x100050b3, "Configurable 'dm.user.allowselfupdate'." };
const ErrorId MsgConfig::DmUserAutoprotections = { 0x100050b4, "Configurable 'dm.user.autoprotections'." };
// The ending 'hideinfo' is also found under 'dm.group.', and the next line has 'hideinvalid',
// which parts from it after the first six letters. A shortened search string can therefore land on
// the wrong entry.
const ErrorId MsgConfig::DmUserHideinfo = { 0x100050b5, "Configurable 'dm.user.hideinfo'." };
const ErrorId MsgConfig::DmUserHideinvalid = { 0x100050b6, "Configurable 'dm.user.hideinvalid'." };
const ErrorId MsgConfig::DmUserInsecurelogin = { 0x100050b7, "Configurable 'dm.user.insecurelogin'." };
const ErrorId MsgConfig::DmUserLoginattempts = { 0x100050b8, "Configurable 'dm.user.loginattempts'." };
const ErrorId MsgConfig::DmUserNoautocreate = { 0x100050b9, "Configurable 'dm.user.noautocreate'." };
const ErrorId MsgConfig::DmUserNumeric = { 0x100050ba, "Configurable 'dm.user.numeric'." };
const ErrorId MsgConfig::DmUserResetpassword = { 0x100050bb, "Configurable 'dm.user.resetpassword'." };
const ErrorId MsgConfig::DmUserSetinitialpasswd = { 0x100050bc, "Configurable 'dm.user.setinitialpasswd'." };
// The prefix changes to 'filesys.' here, with 21 entries from 0bd to 0d1. The numbering runs on
// over the change, so a prefix has no block of codes set aside for it.
const ErrorId MsgConfig::FilesysAtomicRename = { 0x100050bd, "Configurable 'filesys.atomic.rename'." };
const ErrorId MsgConfig::FilesysBinaryscan = { 0x100050be, "Configurable 'filesys.binaryscan'." };
const ErrorId MsgConfig::FilesysBufsize = { 0x100050bf, "Configurable 'filesys.bufsize'." };
const ErrorId MsgConfig::FilesysCachehint = { 0x100050c0, "Configurable 'filesys.cachehint'." };
const ErrorId MsgConfig::FilesysChecklinks = { 0x100050c1, "Configurable 'filesys.checklinks'." };
const ErrorId MsgConfig::FilesysCompressedentropy = { 0x100050c2, "Configurable 'filesys.compressedentropy'." };
// Two neighbours begin with 'detect': 'detectunicode' and 'detectutf8'. The digit in the second is
// part of the spelling, as it is in 'filesys.utf8bom'.
const ErrorId MsgConfig::FilesysDetectunicode = { 0x100050c3, "Configurable 'filesys.detectunicode'." };
const ErrorId MsgConfig::FilesysDetectutf8 = { 0x100050c4, "Configurable 'filesys.detectutf8'." };
// The three lock entries of 'filesys.' follow each other at 0c5, 0c6 and 0c7. None has a dot after
// lock, so the members have a small letter there.
const ErrorId MsgConfig::FilesysLockdelay = { 0x100050c5, "Configurable 'filesys.lockdelay'." };
const ErrorId MsgConfig::FilesysLocktimeout = { 0x100050c6, "Configurable 'filesys.locktimeout'." };
const ErrorId MsgConfig::FilesysLocktry = { 0x100050c7, "Configurable 'filesys.locktry'." };
const ErrorId MsgConfig::FilesysMaketmp = { 0x100050c8, "Configurable 'filesys.maketmp'." };
const ErrorId MsgConfig::FilesysMaxmap = { 0x100050c9, "Configurable 'filesys.maxmap'." };
// The singular 'maxsymlink' is right here and the plural 'restrictsymlinks' two lines on is as
// well. Since the texts quote the settings as they are spelled, evening out the endings would
// break the link to the setting's name.
const ErrorId MsgConfig::FilesysMaxsymlink = { 0x100050ca, "Configurable 'filesys.maxsymlink'." };
const ErrorId MsgConfig::FilesysMaxtmp = { 0x100050cb, "Configurable 'filesys.maxtmp'." };
const ErrorId MsgConfig::FilesysRestrictsymlinks = { 0x100050cc, "Configurable 'filesys.restrictsymlinks'." };
const ErrorId MsgConfig::FilesysSymlinkTypemap = { 0x100050cd, "Configurable 'filesys.symlink.typemap'." };
const ErrorId MsgConfig::FilesysUtf8bom = { 0x100050ce, "Configurable 'filesys.utf8bom'." };
// This and the next two entries stand after 'utf8bom' and so out of the alphabet. Their codes, 0cf
// to 0d1, still go up by one, and that is the order the table keeps.
const ErrorId MsgConfig::FilesysExtendlowmark = { 0x100050cf, "Configurable 'filesys.extendlowmark'." };
// Has a part of its own for the platform: 'filesys.windows.lfn'. Together with the
// 'symlink.typemap', 'atomic.rename' and 'client.nullsync' entries it is one of the 'filesys.'
// names with two dots.
const ErrorId MsgConfig::FilesysWindowsLfn = { 0x100050d0, "Configurable 'filesys.windows.lfn'." };
const ErrorId MsgConfig::FilesysClientNullsync = { 0x100050d1, "Configurable 'filesys.client.nullsync'." };
// The only setting with the prefix 'index.'. It stands between the last 'filesys.' and the first
// 'lbr.' entry and takes a code like any other, 0d2.
const ErrorId MsgConfig::IndexDomainOwner = { 0x100050d2, "Configurable 'index.domain.owner'." };
// Begins the 22 'lbr.' integers, 0d3 to 0e8. One more 'lbr.' setting, 'lbr.scan.ignore_pattern',
// is in the string run near the end, so this block alone does not hold the whole prefix.
const ErrorId MsgConfig::LbrAutocompress = { 0x100050d3, "Configurable 'lbr.autocompress'." };
// The ending 'bufsize' occurs under several prefixes, among them 'filesys.', 'net.' and
// 'dbjournal.'. The member name keeps the prefix, which is why LbrBufsize and NetBufsize can live
// in one class.
const ErrorId MsgConfig::LbrBufsize = { 0x100050d4, "Configurable 'lbr.bufsize'." };
const ErrorId MsgConfig::LbrFabricate = { 0x100050d5, "Configurable 'lbr.fabricate'." };
const ErrorId MsgConfig::LbrProxyCase = { 0x100050d6, "Configurable 'lbr.proxy.case'." };
// The 'lbr.rcs.' entries are not all together: two are here at 0d7 and 0d8 and LbrRcsLocking comes
// later at 0e7. They are also distinct from the settings that begin with 'rcs.'.
const ErrorId MsgConfig::LbrRcsExistcheck = { 0x100050d7, "Configurable 'lbr.rcs.existcheck'." };
const ErrorId MsgConfig::LbrRcsMaxlen = { 0x100050d8, "Configurable 'lbr.rcs.maxlen'." };
const ErrorId MsgConfig::LbrReplicaNotransfer = { 0x100050d9, "Configurable 'lbr.replica.notransfer'." };
const ErrorId MsgConfig::LbrRetryMax = { 0x100050da, "Configurable 'lbr.retry.max'." };
const ErrorId MsgConfig::LbrStatInterval = { 0x100050db, "Configurable 'lbr.stat.interval'." };
const ErrorId MsgConfig::LbrS3Uploadretries = { 0x100050dc, "Configurable 'lbr.s3.uploadretries'." };
// The next name repeats this one and adds two letters, 'multipart' and 'multipartsz', with no dot
// between. Only a comparison up to the closing quote separates them.
const ErrorId MsgConfig::LbrS3Multipart = { 0x100050dd, "Configurable 'lbr.s3.multipart'." };
const ErrorId MsgConfig::LbrS3Multipartsz = { 0x100050de, "Configurable 'lbr.s3.multipartsz'." };
const ErrorId MsgConfig::LbrS3Legacycharmap = { 0x100050df, "Configurable 'lbr.s3.legacycharmap'." };
// The verify entries are in, out and script.out, at 0e0 to 0e2. The last contains the word out as
// well, so the full name is needed to tell it from 'lbr.verify.out'.
const ErrorId MsgConfig::LbrVerifyIn = { 0x100050e0, "Configurable 'lbr.verify.in'." };
const ErrorId MsgConfig::LbrVerifyOut = { 0x100050e1, "Configurable 'lbr.verify.out'." };
const ErrorId MsgConfig::LbrVerifyScriptOut = { 0x100050e2, "Configurable 'lbr.verify.script.out'." };
// Four 'lbr.storage.' settings run from here to 0e6. 'skipkeyed' among them is also the last part
// of two 'dm.' settings, for change and populate.
const ErrorId MsgConfig::LbrStorageDelay = { 0x100050e3, "Configurable 'lbr.storage.delay'." };
const ErrorId MsgConfig::LbrStorageAllowsymlink = { 0x100050e4, "Configurable 'lbr.storage.allowsymlink'." };
const ErrorId MsgConfig::LbrStorageSkipkeyed = { 0x100050e5, "Configurable 'lbr.storage.skipkeyed'." };
const ErrorId MsgConfig::LbrStorageThreads = { 0x100050e6, "Configurable 'lbr.storage.threads'." };
const ErrorId MsgConfig::LbrRcsLocking = { 0x100050e7, "Configurable 'lbr.rcs.locking'." };
const ErrorId MsgConfig::LbrUnloaddepotCompress = { 0x100050e8, "Configurable 'lbr.unloaddepot.compress'." };
// The two 'log.' entries have different depths, 'log.cmdgrp.maxlength' with two dots and
// 'log.originhost' with one. The number of parts is free; there is no fixed pattern that all names
// share.
const ErrorId MsgConfig::LogCmdgrpMaxlength = { 0x100050e9, "Configurable 'log.cmdgrp.maxlength'." };
const ErrorId MsgConfig::LogOriginhost = { 0x100050ea, "Configurable 'log.originhost'." };
// Five settings use 'map.' as a prefix, 0eb to 0ef. The debug area 'map' has its own message at
// 008, so a plain search for the word finds both kinds.
const ErrorId MsgConfig::MapJoinmax1 = { 0x100050eb, "Configurable 'map.joinmax1'." };
const ErrorId MsgConfig::MapJoinmax2 = { 0x100050ec, "Configurable 'map.joinmax2'." };
const ErrorId MsgConfig::MapLimitMaxlookback = { 0x100050ed, "Configurable 'map.limit.maxlookback'." };
const ErrorId MsgConfig::MapMaxwild = { 0x100050ee, "Configurable 'map.maxwild'." };
const ErrorId MsgConfig::MapOverlayLegacy = { 0x100050ef, "Configurable 'map.overlay.legacy'." };
// The only name that begins with 'merge.'. With code 0f0 it closes the stretch before the long
// 'net.' group.
const ErrorId MsgConfig::MergeDlEndeol = { 0x100050f0, "Configurable 'merge.dl.endeol'." };
// First of 43 'net.' settings, from 0f1 to 11b. The group crosses the point where the third digit
// from the right changes, so its codes do not share their leading digits.
const ErrorId MsgConfig::NetAutotune = { 0x100050f1, "Configurable 'net.autotune'." };
const ErrorId MsgConfig::NetBufsize = { 0x100050f2, "Configurable 'net.bufsize'." };
// Two pairs with the same endings: minsize and threshold for 'net.delta.rpl.' at 0f3 and 0f4, then
// the same for 'net.delta.transfer.' at 0f5 and 0f6. The matching entry of the other pair is
// always two codes away.
const ErrorId MsgConfig::NetDeltaRplMinsize = { 0x100050f3, "Configurable 'net.delta.rpl.minsize'." };
const ErrorId MsgConfig::NetDeltaRplThreshold = { 0x100050f4, "Configurable 'net.delta.rpl.threshold'." };
const ErrorId MsgConfig::NetDeltaTransferMinsize = { 0x100050f5, "Configurable 'net.delta.transfer.minsize'." };
const ErrorId MsgConfig::NetDeltaTransferThreshold = { 0x100050f6, "Configurable 'net.delta.transfer.threshold'." };
// Of the four keepalive settings this one ends in 'disable'; idle, interval and count follow. The
// ending 'interval' is used again by the heartbeat group, which has its own prefix.
const ErrorId MsgConfig::NetKeepaliveDisable = { 0x100050f7, "Configurable 'net.keepalive.disable'." };
const ErrorId MsgConfig::NetKeepaliveIdle = { 0x100050f8, "Configurable 'net.keepalive.idle'." };
const ErrorId MsgConfig::NetKeepaliveInterval = { 0x100050f9, "Configurable 'net.keepalive.interval'." };
const ErrorId MsgConfig::NetKeepaliveCount = { 0x100050fa, "Configurable 'net.keepalive.count'." };
// Interval and wait exist twice for the heartbeat, once directly and once below 'missing'. A count
// is found only below 'missing', so the five entries do not form two equal sets.
const ErrorId MsgConfig::NetHeartbeatInterval = { 0x100050fb, "Configurable 'net.heartbeat.interval'." };
const ErrorId MsgConfig::NetHeartbeatWait = { 0x100050fc, "Configurable 'net.heartbeat.wait'." };
const ErrorId MsgConfig::NetHeartbeatMissingInterval = { 0x100050fd, "Configurable 'net.heartbeat.missing.interval'." };
const ErrorId MsgConfig::NetHeartbeatMissingWait = { 0x100050fe, "Configurable 'net.heartbeat.missing.wait'." };
const ErrorId MsgConfig::NetHeartbeatMissingCount = { 0x100050ff, "Configurable 'net.heartbeat.missing.count'." };
// The code goes from 0x100050ff to 0x10005100 here. It is the 256th message and stands at
// All[255]; nothing but the carry happens, and no value is left out.
const ErrorId MsgConfig::NetMaxfaultpub = { 0x10005100, "Configurable 'net.maxfaultpub'." };
const ErrorId MsgConfig::NetMaxclosewait = { 0x10005101, "Configurable 'net.maxclosewait'." };
const ErrorId MsgConfig::NetMaxwait = { 0x10005102, "Configurable 'net.maxwait'." };
const ErrorId MsgConfig::NetNagle = { 0x10005103, "Configurable 'net.nagle'." };
// Fourteen settings begin with 'net.parallel.', 104 to 111. Seven have one more part, and the
// others two, with shelve, submit or sync in the middle.
const ErrorId MsgConfig::NetParallelMax = { 0x10005104, "Configurable 'net.parallel.max'." };
const ErrorId MsgConfig::NetParallelThreads = { 0x10005105, "Configurable 'net.parallel.threads'." };
// Followed at once by 'net.parallel.batchsize', a name that starts with the whole of this one. The
// same goes for min and minsize three lines further on.
const ErrorId MsgConfig::NetParallelBatch = { 0x10005106, "Configurable 'net.parallel.batch'." };
const ErrorId MsgConfig::NetParallelBatchsize = { 0x10005107, "Configurable 'net.parallel.batchsize'." };
const ErrorId MsgConfig::NetParallelCheckalive = { 0x10005108, "Configurable 'net.parallel.checkalive'." };
const ErrorId MsgConfig::NetParallelMin = { 0x10005109, "Configurable 'net.parallel.min'." };
const ErrorId MsgConfig::NetParallelMinsize = { 0x1000510a, "Configurable 'net.parallel.minsize'." };
// Shelve and submit each have threads, batch and min in the same order, 10b to 10d and 10e to 110.
// Adding three to a shelve code gives the submit code for the same ending.
const ErrorId MsgConfig::NetParallelShelveThreads = { 0x1000510b, "Configurable 'net.parallel.shelve.threads'." };
const ErrorId MsgConfig::NetParallelShelveBatch = { 0x1000510c, "Configurable 'net.parallel.shelve.batch'." };
const ErrorId MsgConfig::NetParallelShelveMin = { 0x1000510d, "Configurable 'net.parallel.shelve.min'." };
const ErrorId MsgConfig::NetParallelSubmitThreads = { 0x1000510e, "Configurable 'net.parallel.submit.threads'." };
const ErrorId MsgConfig::NetParallelSubmitBatch = { 0x1000510f, "Configurable 'net.parallel.submit.batch'." };
const ErrorId MsgConfig::NetParallelSubmitMin = { 0x10005110, "Configurable 'net.parallel.submit.min'." };
// Does not follow the pattern of the two groups above: under sync there is one entry, and it ends
// in 'svrthreads' and not in 'threads'.
const ErrorId MsgConfig::NetParallelSyncSvrthreads = { 0x10005111, "Configurable 'net.parallel.sync.svrthreads'." };
const ErrorId MsgConfig::NetQuickack = { 0x10005112, "Configurable 'net.quickack'." };
// Three names start with 'rcvbuf' and run on without a dot: lowmark, maxsize and size.
// NetRcvbufmaxsize and NetRcvbufsize are easily confused when skimming, and their codes are 114
// and 115.
const ErrorId MsgConfig::NetRcvbuflowmark = { 0x10005113, "Configurable 'net.rcvbuflowmark'." };
const ErrorId MsgConfig::NetRcvbufmaxsize = { 0x10005114, "Configurable 'net.rcvbufmaxsize'." };
const ErrorId MsgConfig::NetRcvbufsize = { 0x10005115, "Configurable 'net.rcvbufsize'." };
const ErrorId MsgConfig::NetReuseport = { 0x10005116, "Configurable 'net.reuseport'." };
// The digits are part of the setting's spelling, and the member keeps them unchanged. The code,
// 117, has no connection with them.
const ErrorId MsgConfig::NetRfc3484 = { 0x10005117, "Configurable 'net.rfc3484'." };
const ErrorId MsgConfig::NetSendlimit = { 0x10005118, "Configurable 'net.sendlimit'." };
const ErrorId MsgConfig::NetTcpsize = { 0x10005119, "Configurable 'net.tcpsize'." };
const ErrorId MsgConfig::NetBacklog = { 0x1000511a, "Configurable 'net.backlog'." };
// Last of the 'net.' run. The middle part 'x3' is written with a capital X in the member, as any
// part is, and the digit stays where it is.
const ErrorId MsgConfig::NetX3Minsize = { 0x1000511b, "Configurable 'net.x3.minsize'." };
// Five 'proxy.' settings begin here. 'dm.proxy.protects' and 'lbr.proxy.case' have the word in
// second place and are listed with their own prefixes.
const ErrorId MsgConfig::ProxyDeliverFix = { 0x1000511c, "Configurable 'proxy.deliver.fix'." };
const ErrorId MsgConfig::ProxyMonitorInterval = { 0x1000511d, "Configurable 'proxy.monitor.interval'." };
const ErrorId MsgConfig::ProxyMonitorLevel = { 0x1000511e, "Configurable 'proxy.monitor.level'." };
const ErrorId MsgConfig::ProxyClearcachethresh = { 0x1000511f, "Configurable 'proxy.clearcachethresh'." };
const ErrorId MsgConfig::ProxySuppresswarnings = { 0x10005120, "Configurable 'proxy.suppresswarnings'." };
// The prefix is 'rcs.' alone, with two entries. The settings named 'lbr.rcs.' are others, so
// RcsMaxinsert and LbrRcsMaxlen must not be taken for one family.
const ErrorId MsgConfig::RcsMaxinsert = { 0x10005121, "Configurable 'rcs.maxinsert'." };
const ErrorId MsgConfig::RcsNofsync = { 0x10005122, "Configurable 'rcs.nofsync'." };
// Two entries make up the 'rmt.' prefix. Both have long last parts in one word, so capitals appear
// only at the start of remoteuser and serviceusertype.
const ErrorId MsgConfig::RmtAllowRemoteuser = { 0x10005123, "Configurable 'rmt.allow.remoteuser'." };
const ErrorId MsgConfig::RmtEnforceServiceusertype = { 0x10005124, "Configurable 'rmt.enforce.serviceusertype'." };
const ErrorId MsgConfig::RpcDelay = { 0x10005125, "Configurable 'rpc.delay'." };
const ErrorId MsgConfig::RpcDurablewait = { 0x10005126, "Configurable 'rpc.durablewait'." };
// Himark comes before lowmark, at 127 and 128. The order matters only to someone who edits by
// position, since each text names its own setting.
const ErrorId MsgConfig::RpcHimark = { 0x10005127, "Configurable 'rpc.himark'." };
const ErrorId MsgConfig::RpcLowmark = { 0x10005128, "Configurable 'rpc.lowmark'." };
const ErrorId MsgConfig::RpcIpaddrMismatch = { 0x10005129, "Configurable 'rpc.ipaddr.mismatch'." };
// The main block of 'rpl.' settings has 31 entries, 12a to 148. Five more stand much later, four
// from 1a9 and one at 1bb, so a change that concerns the whole prefix has three places to visit.
const ErrorId MsgConfig::RplArchiveGraph = { 0x1000512a, "Configurable 'rpl.archive.graph'." };
const ErrorId MsgConfig::RplAwaitjnlCount = { 0x1000512b, "Configurable 'rpl.awaitjnl.count'." };
const ErrorId MsgConfig::RplAwaitjnlInterval = { 0x1000512c, "Configurable 'rpl.awaitjnl.interval'." };
const ErrorId MsgConfig::RplBufferRelease = { 0x1000512d, "Configurable 'rpl.buffer.release'." };
// The three checksum entries end in auto, change and table and differ in nothing else. Their codes
// are 12e to 130, with the carry after 12f.
const ErrorId MsgConfig::RplChecksumAuto = { 0x1000512e, "Configurable 'rpl.checksum.auto'." };
const ErrorId MsgConfig::RplChecksumChange = { 0x1000512f, "Configurable 'rpl.checksum.change'." };
const ErrorId MsgConfig::RplChecksumTable = { 0x10005130, "Configurable 'rpl.checksum.table'." };
const ErrorId MsgConfig::RplCompress = { 0x10005131, "Configurable 'rpl.compress'." };
const ErrorId MsgConfig::RplCounterHook = { 0x10005132, "Configurable 'rpl.counter.hook'." };
const ErrorId MsgConfig::RplDeferredSends = { 0x10005133, "Configurable 'rpl.deferred.sends'." };
// Expand and restrict are built alike: the bare name, then batch, then threads. Expand has 134 to
// 136 and restrict 137 to 139, so each counterpart is three codes on. The bare name is again the
// beginning of the two longer ones.
const ErrorId MsgConfig::RplFilterExpand = { 0x10005134, "Configurable 'rpl.filter.expand'." };
const ErrorId MsgConfig::RplFilterExpandBatch = { 0x10005135, "Configurable 'rpl.filter.expand.batch'." };
const ErrorId MsgConfig::RplFilterExpandThreads = { 0x10005136, "Configurable 'rpl.filter.expand.threads'." };
const ErrorId MsgConfig::RplFilterRestrict = { 0x10005137, "Configurable 'rpl.filter.restrict'." };
const ErrorId MsgConfig::RplFilterRestrictBatch = { 0x10005138, "Configurable 'rpl.filter.restrict.batch'." };
const ErrorId MsgConfig::RplFilterRestrictThreads = { 0x10005139, "Configurable 'rpl.filter.restrict.threads'." };
// Has a dot after jnl, unlike the 'rpl.jnlwait.' entries that follow. It also writes 'batch.size'
// in two parts where 'net.parallel.batchsize' uses one, which gives a capital S here.
const ErrorId MsgConfig::RplJnlBatchSize = { 0x1000513a, "Configurable 'rpl.jnl.batch.size'." };
// Maxtime comes first in the jnlwait group and plain max last, at 13b and 13e. As the one name
// begins with the other, the four entries are best compared in full.
const ErrorId MsgConfig::RplJnlwaitMaxtime = { 0x1000513b, "Configurable 'rpl.jnlwait.maxtime'." };
const ErrorId MsgConfig::RplJnlwaitAdjust = { 0x1000513c, "Configurable 'rpl.jnlwait.adjust'." };
const ErrorId MsgConfig::RplJnlwaitInterval = { 0x1000513d, "Configurable 'rpl.jnlwait.interval'." };
const ErrorId MsgConfig::RplJnlwaitMax = { 0x1000513e, "Configurable 'rpl.jnlwait.max'." };
// The journal names look alike but have two prefixes: 'rpl.journal.ack' and 'rpl.journal.ack.min'
// on the one side, 'rpl.journalcopy.location' on the other.
const ErrorId MsgConfig::RplJournalAck = { 0x1000513f, "Configurable 'rpl.journal.ack'." };
const ErrorId MsgConfig::RplJournalAckMin = { 0x10005140, "Configurable 'rpl.journal.ack.min'." };
const ErrorId MsgConfig::RplJournalcopyLocation = { 0x10005141, "Configurable 'rpl.journalcopy.location'." };
const ErrorId MsgConfig::RplLabelsGlobal = { 0x10005142, "Configurable 'rpl.labels.global'." };
const ErrorId MsgConfig::RplReplayUserrp = { 0x10005143, "Configurable 'rpl.replay.userrp'." };
// 'rpl.track.behind' is complete as it stands, and the next setting adds 'interval' to it. A
// message for the one must not be used for the other.
const ErrorId MsgConfig::RplTrackBehind = { 0x10005144, "Configurable 'rpl.track.behind'." };
const ErrorId MsgConfig::RplTrackBehindInterval = { 0x10005145, "Configurable 'rpl.track.behind.interval'." };
const ErrorId MsgConfig::RplVerifyCache = { 0x10005146, "Configurable 'rpl.verify.cache'." };
const ErrorId MsgConfig::RplVerifyShared = { 0x10005147, "Configurable 'rpl.verify.shared'." };
// The only 'rpl.pull.' entry in this block. Two more, for position and reload, are at 1ab and 1ac
// behind the 'sys.' settings.
const ErrorId MsgConfig::RplPullArchivedepots = { 0x10005148, "Configurable 'rpl.pull.archivedepots'." };
// Seven 'run.' settings follow. Six of them end in 'allow' with the name of an action before it;
// the last, 'run.users.authorize', breaks that pattern.
const ErrorId MsgConfig::RunClientextsAllow = { 0x10005149, "Configurable 'run.clientexts.allow'." };
const ErrorId MsgConfig::RunMoveAllow = { 0x1000514a, "Configurable 'run.move.allow'." };
const ErrorId MsgConfig::RunObliterateAllow = { 0x1000514b, "Configurable 'run.obliterate.allow'." };
const ErrorId MsgConfig::RunPruneAllow = { 0x1000514c, "Configurable 'run.prune.allow'." };
const ErrorId MsgConfig::RunRenameclientAllow = { 0x1000514d, "Configurable 'run.renameclient.allow'." };
const ErrorId MsgConfig::RunUnzipUserAllow = { 0x1000514e, "Configurable 'run.unzip.user.allow'." };
const ErrorId MsgConfig::RunUsersAuthorize = { 0x1000514f, "Configurable 'run.users.authorize'." };
// Sixteen 'server.' settings, 150 to 15f, fill exactly one row of the last hex digit. The next
// one, 'filetype.bypasslock', starts the following row at 160.
const ErrorId MsgConfig::ServerCommandlimits = { 0x10005150, "Configurable 'server.commandlimits'." };
const ErrorId MsgConfig::ServerCtrlcFilecleanup = { 0x10005151, "Configurable 'server.ctrlc.filecleanup'." };
// The two extension settings end in allow.admin and allow.unsigned, and each of these is two
// parts. In 'server.allowfetch' and its neighbours the word allow is joined to what follows.
const ErrorId MsgConfig::ServerExtensionsAllowAdmin = { 0x10005152, "Configurable 'server.extensions.allow.admin'." };
const ErrorId MsgConfig::ServerExtensionsAllowUnsigned = { 0x10005153, "Configurable 'server.extensions.allow.unsigned'." };
const ErrorId MsgConfig::ServerFilecharset = { 0x10005154, "Configurable 'server.filecharset'." };
const ErrorId MsgConfig::ServerLocksArchive = { 0x10005155, "Configurable 'server.locks.archive'." };
const ErrorId MsgConfig::ServerLocksSync = { 0x10005156, "Configurable 'server.locks.sync'." };
const ErrorId MsgConfig::ServerLocksGlobal = { 0x10005157, "Configurable 'server.locks.global'." };
// MsgClient::CloneCantFetch names this setting in its own text when a remote server is not
// configured to clone. The spelling there is a plain copy, so a renamed setting has to be changed
// in that message too.
const ErrorId MsgConfig::ServerAllowfetch = { 0x10005158, "Configurable 'server.allowfetch'." };
const ErrorId MsgConfig::ServerAllowpush = { 0x10005159, "Configurable 'server.allowpush'." };
const ErrorId MsgConfig::ServerAllowremotelocking = { 0x1000515a, "Configurable 'server.allowremotelocking'." };
const ErrorId MsgConfig::ServerAllowrewrite = { 0x1000515b, "Configurable 'server.allowrewrite'." };
const ErrorId MsgConfig::ServerGlobalClientViews = { 0x1000515c, "Configurable 'server.global.client.views'." };
// One of two names with underscores. They are dropped like dots and the next letter gets a
// capital, so the member ServerOomAdjScore alone does not show whether a dot or an underscore
// belongs there; the quoted text does.
const ErrorId MsgConfig::ServerOomAdjScore = { 0x1000515d, "Configurable 'server.oom_adj_score'." };
// This name is complete and also the start of 'server.maxcommands.allow'. The two are neighbours,
// 15e and 15f.
const ErrorId MsgConfig::ServerMaxcommands = { 0x1000515e, "Configurable 'server.maxcommands'." };
const ErrorId MsgConfig::ServerMaxcommandsAllow = { 0x1000515f, "Configurable 'server.maxcommands.allow'." };
// The prefix is 'filetype.', not 'filesys.', and has two entries. They share the first four
// letters with the earlier group but stand well apart from it, as 160 is 143 codes after the last
// 'filesys.' entry at 0d1.
const ErrorId MsgConfig::FiletypeBypasslock = { 0x10005160, "Configurable 'filetype.bypasslock'." };
const ErrorId MsgConfig::FiletypeMaxtextsize = { 0x10005161, "Configurable 'filetype.maxtextsize'." };
// Two settings start with 'spec.'. The debug area 'spec' has the message at 010, and
// 'dm.integ.streamspec' only ends in the same letters.
const ErrorId MsgConfig::SpecHashbuckets = { 0x10005162, "Configurable 'spec.hashbuckets'." };
const ErrorId MsgConfig::SpecCustom = { 0x10005163, "Configurable 'spec.custom'." };
const ErrorId MsgConfig::StreamviewDotsLow = { 0x10005164, "Configurable 'streamview.dots.low'." };
const ErrorId MsgConfig::StreamviewSortRemap = { 0x10005165, "Configurable 'streamview.sort.remap'." };
// Seven 'submit.' settings, 166 to 16c. 'rpl.submit.nocopy' and the 'net.parallel.submit.' names
// carry the word in a later place and are not part of them.
const ErrorId MsgConfig::SubmitCollisionCheck = { 0x10005166, "Configurable 'submit.collision.check'." };
// The next name is contained in this one: 'noretransfer' is the tail of 'forcenoretransfer'. A
// search without the prefix 'submit.' would match both.
const ErrorId MsgConfig::SubmitForcenoretransfer = { 0x10005167, "Configurable 'submit.forcenoretransfer'." };
const ErrorId MsgConfig::SubmitNoretransfer = { 0x10005168, "Configurable 'submit.noretransfer'." };
const ErrorId MsgConfig::SubmitAllowbgtransfer = { 0x10005169, "Configurable 'submit.allowbgtransfer'." };
const ErrorId MsgConfig::SubmitAutobgtransfer = { 0x1000516a, "Configurable 'submit.autobgtransfer'." };
// The same last part, 'unlocklocked', exists under 'push.' four lines down. The two are separate
// settings with the codes 16b and 16f.
const ErrorId MsgConfig::SubmitUnlocklocked = { 0x1000516b, "Configurable 'submit.unlocklocked'." };
const ErrorId MsgConfig::SubmitStoragefields = { 0x1000516c, "Configurable 'submit.storagefields'." };
// This and the next two entries are the only ones with their prefixes: 'trait.', 'switch.' and
// 'push.'. Prefixes need no minimum size and no heading of their own here.
const ErrorId MsgConfig::TraitStoragedepotMin = { 0x1000516d, "Configurable 'trait.storagedepot.min'." };
const ErrorId MsgConfig::SwitchStreamUnrelated = { 0x1000516e, "Configurable 'switch.stream.unrelated'." };
const ErrorId MsgConfig::PushUnlocklocked = { 0x1000516f, "Configurable 'push.unlocklocked'." };
// Seven 'sys.memory.' settings come first, then six under 'cmd.memory.', then a long group under
// 'sys.memory.mi.'. The first prefix is thus split in two by the second.
const ErrorId MsgConfig::SysMemoryPoolfree = { 0x10005170, "Configurable 'sys.memory.poolfree'." };
const ErrorId MsgConfig::SysMemoryProcfree = { 0x10005171, "Configurable 'sys.memory.procfree'." };
const ErrorId MsgConfig::SysMemoryPoolgrowinc = { 0x10005172, "Configurable 'sys.memory.poolgrowinc'." };
const ErrorId MsgConfig::SysMemoryProcgrowinc = { 0x10005173, "Configurable 'sys.memory.procgrowinc'." };
const ErrorId MsgConfig::SysMemorySubpools = { 0x10005174, "Configurable 'sys.memory.subpools'." };
const ErrorId MsgConfig::SysMemoryLimit = { 0x10005175, "Configurable 'sys.memory.limit'." };
const ErrorId MsgConfig::SysMemoryDebug = { 0x10005176, "Configurable 'sys.memory.debug'." };
// Poolfree, procfree and limit exist under both 'sys.memory.' and 'cmd.memory.'. Only the first
// part differs, so a message picked by its ending could name the wrong one of the two.
const ErrorId MsgConfig::CmdMemoryPoolfree = { 0x10005177, "Configurable 'cmd.memory.poolfree'." };
const ErrorId MsgConfig::CmdMemoryProcfree = { 0x10005178, "Configurable 'cmd.memory.procfree'." };
const ErrorId MsgConfig::CmdMemoryLimit = { 0x10005179, "Configurable 'cmd.memory.limit'." };
const ErrorId MsgConfig::CmdMemoryFlushpool = { 0x1000517a, "Configurable 'cmd.memory.flushpool'." };
const ErrorId MsgConfig::CmdMemoryListpools = { 0x1000517b, "Configurable 'cmd.memory.listpools'." };
const ErrorId MsgConfig::CmdMemoryChkpt = { 0x1000517c, "Configurable 'cmd.memory.chkpt'." };
// First of 26 settings with the prefix 'sys.memory.mi.', 17d to 196. The last part is always a
// single word, however long, so each of these members has exactly one capital after Mi.
const ErrorId MsgConfig::SysMemoryMiShowerrors = { 0x1000517d, "Configurable 'sys.memory.mi.showerrors'." };
const ErrorId MsgConfig::SysMemoryMiShowstats = { 0x1000517e, "Configurable 'sys.memory.mi.showstats'." };
const ErrorId MsgConfig::SysMemoryMiVerbose = { 0x1000517f, "Configurable 'sys.memory.mi.verbose'." };
// The beginning 'eagercommit' returns in 'eagercommitdelay' further down, and 'arenaeagercommit'
// on the next line contains it too. Three settings therefore match a search for the bare word.
const ErrorId MsgConfig::SysMemoryMiEagercommit = { 0x10005180, "Configurable 'sys.memory.mi.eagercommit'." };
const ErrorId MsgConfig::SysMemoryMiArenaeagercommit = { 0x10005181, "Configurable 'sys.memory.mi.arenaeagercommit'." };
const ErrorId MsgConfig::SysMemoryMiPurgedecommits = { 0x10005182, "Configurable 'sys.memory.mi.purgedecommits'." };
const ErrorId MsgConfig::SysMemoryMiAllowlargeospages = { 0x10005183, "Configurable 'sys.memory.mi.allowlargeospages'." };
// The next entry has the same name with 'at' added to the end. As the word is long and the
// difference small, the codes 184 and 185 are the surer way to tell them apart.
const ErrorId MsgConfig::SysMemoryMiReservehugeospages = { 0x10005184, "Configurable 'sys.memory.mi.reservehugeospages'." };
const ErrorId MsgConfig::SysMemoryMiReservehugeospagesat = { 0x10005185, "Configurable 'sys.memory.mi.reservehugeospagesat'." };
const ErrorId MsgConfig::SysMemoryMiReserveosmemory = { 0x10005186, "Configurable 'sys.memory.mi.reserveosmemory'." };
// The word deprecated is part of the setting's name here, as in two more entries of this group. It
// is no remark about the message, and leaving it out would quote a name that does not match.
const ErrorId MsgConfig::SysMemoryMiDeprecatedsegmentcache = { 0x10005187, "Configurable 'sys.memory.mi.deprecatedsegmentcache'." };
const ErrorId MsgConfig::SysMemoryMiDeprecatedpagereset = { 0x10005188, "Configurable 'sys.memory.mi.deprecatedpagereset'." };
const ErrorId MsgConfig::SysMemoryMiAbandonedpagepurge = { 0x10005189, "Configurable 'sys.memory.mi.abandonedpagepurge'." };
const ErrorId MsgConfig::SysMemoryMiDeprecatedsegmentreset = { 0x1000518a, "Configurable 'sys.memory.mi.deprecatedsegmentreset'." };
const ErrorId MsgConfig::SysMemoryMiEagercommitdelay = { 0x1000518b, "Configurable 'sys.memory.mi.eagercommitdelay'." };
// Purgedelay, 'purgeextenddelay' and 'arenapurgemult' all contain purge but are spread over the
// group, at 18c, 196 and 195. Nothing in the order brings related names together.
const ErrorId MsgConfig::SysMemoryMiPurgedelay = { 0x1000518c, "Configurable 'sys.memory.mi.purgedelay'." };
const ErrorId MsgConfig::SysMemoryMiUsenumanodes = { 0x1000518d, "Configurable 'sys.memory.mi.usenumanodes'." };
const ErrorId MsgConfig::SysMemoryMiLimitosalloc = { 0x1000518e, "Configurable 'sys.memory.mi.limitosalloc'." };
const ErrorId MsgConfig::SysMemoryMiOstag = { 0x1000518f, "Configurable 'sys.memory.mi.ostag'." };
// Maxerrors and maxwarnings are a pair at 190 and 191. 'showerrors' at the top of the group shares
// an ending with the first and is a setting of its own.
const ErrorId MsgConfig::SysMemoryMiMaxerrors = { 0x10005190, "Configurable 'sys.memory.mi.maxerrors'." };
const ErrorId MsgConfig::SysMemoryMiMaxwarnings = { 0x10005191, "Configurable 'sys.memory.mi.maxwarnings'." };
const ErrorId MsgConfig::SysMemoryMiMaxsegmentreclaim = { 0x10005192, "Configurable 'sys.memory.mi.maxsegmentreclaim'." };
const ErrorId MsgConfig::SysMemoryMiDestroyonexit = { 0x10005193, "Configurable 'sys.memory.mi.destroyonexit'." };
const ErrorId MsgConfig::SysMemoryMiArenareserve = { 0x10005194, "Configurable 'sys.memory.mi.arenareserve'." };
const ErrorId MsgConfig::SysMemoryMiArenapurgemult = { 0x10005195, "Configurable 'sys.memory.mi.arenapurgemult'." };
const ErrorId MsgConfig::SysMemoryMiPurgeextenddelay = { 0x10005196, "Configurable 'sys.memory.mi.purgeextenddelay'." };
// Goes back to the shorter prefix 'sys.memory.' after the 'mi.' group. Someone collecting the
// settings of that prefix has to include this line as well as the seven above.
const ErrorId MsgConfig::SysMemoryStacksize = { 0x10005197, "Configurable 'sys.memory.stacksize'." };
// Twelve 'sys.pressure.' settings, 198 to 1a3. Two are limits on pausing; the other ten are five
// names, each followed by the same name with 'duration' added.
const ErrorId MsgConfig::SysPressureMaxPauseTime = { 0x10005198, "Configurable 'sys.pressure.max.pause.time'." };
const ErrorId MsgConfig::SysPressureMaxPaused = { 0x10005199, "Configurable 'sys.pressure.max.paused'." };
// High stands before medium, and each is followed by its duration: 19a to 19d. The memory names
// below 'os.' repeat this order at 1a0 to 1a3, six codes higher.
const ErrorId MsgConfig::SysPressureMemHigh = { 0x1000519a, "Configurable 'sys.pressure.mem.high'." };
const ErrorId MsgConfig::SysPressureMemHighDuration = { 0x1000519b, "Configurable 'sys.pressure.mem.high.duration'." };
const ErrorId MsgConfig::SysPressureMemMedium = { 0x1000519c, "Configurable 'sys.pressure.mem.medium'." };
const ErrorId MsgConfig::SysPressureMemMediumDuration = { 0x1000519d, "Configurable 'sys.pressure.mem.medium.duration'." };
// Under 'os.cpu.' there is a high level with its duration and no medium one, unlike the two memory
// groups. The gap is in the set of names and not in the codes.
const ErrorId MsgConfig::SysPressureOsCpuHigh = { 0x1000519e, "Configurable 'sys.pressure.os.cpu.high'." };
const ErrorId MsgConfig::SysPressureOsCpuHighDuration = { 0x1000519f, "Configurable 'sys.pressure.os.cpu.high.duration'." };
const ErrorId MsgConfig::SysPressureOsMemHigh = { 0x100051a0, "Configurable 'sys.pressure.os.mem.high'." };
const ErrorId MsgConfig::SysPressureOsMemHighDuration = { 0x100051a1, "Configurable 'sys.pressure.os.mem.high.duration'." };
const ErrorId MsgConfig::SysPressureOsMemMedium = { 0x100051a2, "Configurable 'sys.pressure.os.mem.medium'." };
const ErrorId MsgConfig::SysPressureOsMemMediumDuration = { 0x100051a3, "Configurable 'sys.pressure.os.mem.medium.duration'." };
const ErrorId MsgConfig::SysRenameMax = { 0x100051a4, "Configurable 'sys.rename.max'." };
const ErrorId MsgConfig::SysRenameWait = { 0x100051a5, "Configurable 'sys.rename.wait'." };
const ErrorId MsgConfig::SysThreadingGroups = { 0x100051a6, "Configurable 'sys.threading.groups'." };
// The number ends the name 'allow64' without a dot. Its neighbour has five parts,
// 'sys.types.text.storage.behavior', the same prefix at a different depth.
const ErrorId MsgConfig::SysTypesAllow64 = { 0x100051a7, "Configurable 'sys.types.allow64'." };
const ErrorId MsgConfig::SysTypesTextStorageBehavior = { 0x100051a8, "Configurable 'sys.types.text.storage.behavior'." };
// Second place in which 'rpl.' settings are defined, with four entries. They come after the 'sys.'
// group because the code, 1a9, decides the position and not the prefix.
const ErrorId MsgConfig::RplForwardAll = { 0x100051a9, "Configurable 'rpl.forward.all'." };
const ErrorId MsgConfig::RplForwardLogin = { 0x100051aa, "Configurable 'rpl.forward.login'." };
const ErrorId MsgConfig::RplPullPosition = { 0x100051ab, "Configurable 'rpl.pull.position'." };
const ErrorId MsgConfig::RplPullReload = { 0x100051ac, "Configurable 'rpl.pull.reload'." };
// Ten integer settings begin with 'ssl.', 1ad to 1b6. The string settings of the same prefix are
// in the last run of the file, so the prefix is split by the type of the value.
const ErrorId MsgConfig::SslSecondarySuite = { 0x100051ad, "Configurable 'ssl.secondary.suite'." };
const ErrorId MsgConfig::SslClientTimeout = { 0x100051ae, "Configurable 'ssl.client.timeout'." };
// Min and max exist with and without 'client' in the name: 1af and 1b0 here, and 1b3 and 1b4 for
// 'ssl.tls.version.'. The added word is the only difference in the texts.
const ErrorId MsgConfig::SslClientTlsVersionMin = { 0x100051af, "Configurable 'ssl.client.tls.version.min'." };
const ErrorId MsgConfig::SslClientTlsVersionMax = { 0x100051b0, "Configurable 'ssl.client.tls.version.max'." };
const ErrorId MsgConfig::SslClientTrustName = { 0x100051b1, "Configurable 'ssl.client.trust.name'." };
const ErrorId MsgConfig::SslClientCertValidate = { 0x100051b2, "Configurable 'ssl.client.cert.validate'." };
const ErrorId MsgConfig::SslTlsVersionMin = { 0x100051b3, "Configurable 'ssl.tls.version.min'." };
const ErrorId MsgConfig::SslTlsVersionMax = { 0x100051b4, "Configurable 'ssl.tls.version.max'." };
const ErrorId MsgConfig::SslEnableEtm = { 0x100051b5, "Configurable 'ssl.enable.etm'." };
const ErrorId MsgConfig::SslHandshakeBlocking = { 0x100051b6, "Configurable 'ssl.handshake.blocking'." };
// This and the next two entries are again the only ones of their prefixes. The debug areas have no
// 'triggers', 'istat' or 'info' either, so the words are found only here.
const ErrorId MsgConfig::TriggersIo = { 0x100051b7, "Configurable 'triggers.io'." };
const ErrorId MsgConfig::IstatMimicIchanges = { 0x100051b8, "Configurable 'istat.mimic.ichanges'." };
const ErrorId MsgConfig::InfoZ9authUsercheck = { 0x100051b9, "Configurable 'info.z9auth.usercheck'." };
// The 'auth.' settings are interrupted: this one is followed by 'rpl.submit.nocopy', and the other
// four go on at 1bc.
const ErrorId MsgConfig::AuthAutologinprompt = { 0x100051ba, "Configurable 'auth.autologinprompt'." };
const ErrorId MsgConfig::RplSubmitNocopy = { 0x100051bb, "Configurable 'rpl.submit.nocopy'." };
// The middle part starts with a digit, which has no capital form, so the member reads
// Auth2faPersist. A C++ name may hold a digit there because it does not come first.
const ErrorId MsgConfig::Auth2faPersist = { 0x100051bc, "Configurable 'auth.2fa.persist'." };
const ErrorId MsgConfig::AuthTicketsNounlocked = { 0x100051bd, "Configurable 'auth.tickets.nounlocked'." };
const ErrorId MsgConfig::AuthSsoAllowPasswd = { 0x100051be, "Configurable 'auth.sso.allow.passwd'." };
const ErrorId MsgConfig::AuthSsoNonldap = { 0x100051bf, "Configurable 'auth.sso.nonldap'." };
// Two 'zlib.' entries close the integer run. The second has the code 1c1, so the run from 030
// holds 402 messages.
const ErrorId MsgConfig::ZlibCompressionLevel = { 0x100051c0, "Configurable 'zlib.compression.level'." };
const ErrorId MsgConfig::ZlibDisableOptim = { 0x100051c1, "Configurable 'zlib.disable.optim'." };

// String configurables.
const ErrorId MsgConfig::LbrScanIgnorePattern = { 0x100051c2, "Configurable 'lbr.scan.ignore_pattern'." };
// The string run has ten entries, 1c2 to 1cb. Their texts have the same form as those of the
// integers, so the kind of a setting cannot be told from its message, only from its place in this
// file.
const ErrorId MsgConfig::SecurityDigest = { 0x100051c3, "Configurable 'security.digest'." };
const ErrorId MsgConfig::SslClientCaPath = { 0x100051c4, "Configurable 'ssl.client.ca.path'." };
// The cipher settings exist in two sets, with 'client' in the name at 1c5 and 1c6 and without it
// at 1c7 and 1c8. Adding two to a code of the first set gives the matching one of the second.
const ErrorId MsgConfig::SslClientCipherList = { 0x100051c5, "Configurable 'ssl.client.cipher.list'." };
const ErrorId MsgConfig::SslClientCipherSuites = { 0x100051c6, "Configurable 'ssl.client.cipher.suites'." };
const ErrorId MsgConfig::SslCipherList = { 0x100051c7, "Configurable 'ssl.cipher.list'." };
const ErrorId MsgConfig::SslCipherSuites = { 0x100051c8, "Configurable 'ssl.cipher.suites'." };
const ErrorId MsgConfig::SslKeylogFile = { 0x100051c9, "Configurable 'ssl.keylog.file'." };
// These two begin with 's3.', whereas the upload settings above begin with 'lbr.s3.'. Both are in
// the string run, although 'lbr.retry.max' with a similar word is among the integers.
const ErrorId MsgConfig::S3ErrorRetry = { 0x100051ca, "Configurable 's3.error.retry'." };
// Highest code in the file, 0x100051cb, which makes this the 459th message, at All[458]. A message
// added at the end would go on with 0x100051cc and take its place in the table just before
// nullptr.
const ErrorId MsgConfig::S3CredentialerrorRetry = { 0x100051cb, "Configurable 's3.credentialerror.retry'." };

// The bare names work because the initialiser of a static member is read in the scope of its
// class, so &Map means MsgConfig::Map. The order repeats that of the definitions, and an entry
// moved or left out would shift every later index away from its code. The closing nullptr follows
// 459 addresses and is the stop mark for a walk; it has to stay last, as anything behind it would
// not be reached.
const ErrorId* const MsgConfig::All[] = {
    &Db,
    &Diff,
    &Dm,
    &Dmc,
    &Ftp,
    &Handle,
    &Lbr,
    &Map,
    &Net,
    &Options,
    &Peek,
    &Rcs,
    &Records,
    &Rpc,
    &Server,
    &Spec,
    &Track,
    &Ob,
    &Viewgen,
    &Rpl,
    &Ssl,
    &Time,
    &Cluster,
    &Zk,
    &Ldap,
    &Dvcs,
    &Graph,
    &Ruvex,
    &Fovr,
    &Script,
    &Stg,
    &Thread,
    &Exts,
    &Protect,
    &Heartbeat,
    &Shelve,
    &Sqw,
    &Stm,
    &Pcheck,
    &Topology,
    &Resource,
    &S3,
    &Suptool,
    &Elog,
    &Dltxfer,
    &Perf,
    &Webserver,
    &ClusterJournalShared,
    &DbCheckpointBufsize,
    &DbCheckpointThreads,
    &DbCheckpointWorklevel,
    &DbCheckpointReqlevel,
    &DbCheckpointNumfiles,
    &DbExperimentalLogging,
    &DbInternalRepair,
    &DbIsalive,
    &DbJnlackShared,
    &DbJournalrotateWarnthresh,
    &DbMonitorAddthresh,
    &DbMonitorInterval,
    &DbMonitorMinruntime,
    &DbMonitorTermAllow,
    &DbMonitorShared,
    &DbPageMigrate,
    &DbPartitionDropondelete,
    &DbPartitionVerify,
    &DbPeeking,
    &DbPeekingUsemaxlock,
    &DbReorgDisable,
    &DbReorgMisorder,
    &DbReorgOccup,
    &DbRtIo,
    &DbTrylock,
    &DbarrayPutcheck,
    &DbarrayReserve,
    &DbjournalBufsize,
    &DbjournalWordsize,
    &DbopenCache,
    &DbopenCacheWide,
    &DbopenFreepct,
    &DbopenMismatchDelay,
    &DbopenNofsync,
    &DbopenPagesize,
    &DbopenRetry,
    &DiffBinaryRcs,
    &DiffSlimit1,
    &DiffSlimit2,
    &DiffSthresh,
    &DmAltsyncEnforce,
    &DmAnnotateMaxsize,
    &DmBatchDomains,
    &DmBatchNet,
    &DmChangeRestrictPending,
    &DmChangeSkipkeyed,
    &DmChangesThresh1,
    &DmChangesThresh2,
    &DmChangeviewOpenable,
    &DmClientInitroot,
    &DmClientLimitprotects,
    &DmConfigureCommentMandatory,
    &DmCopyAttributes,
    &DmCopyMovewarn,
    &DmDomainAccessupdate,
    &DmDomainAccessforce,
    &DmDvcsAllowcasemismatch,
    &DmFetchPreservechangenumbers,
    &DmFlushforce,
    &DmFlushtry,
    &DmFstatOutputthreshold,
    &DmFstatMaxcontent,
    &DmFstatMaxattrsize,
    &DmGraphEnabled,
    &DmGrepMaxlinelength,
    &DmGrepMaxrevs,
    &DmGrepMaxcontext,
    &DmGroupHideinfo,
    &DmHavePreload,
    &DmInfoHide,
    &DmIntegEngine,
    &DmIntegMaxact,
    &DmIntegMaxbranch,
    &DmIntegMultiplestreams,
    &DmIntegStreamAllowdepotfilespec,
    &DmIntegStreamspec,
    &DmIntegTweaks,
    &DmIntegUndo,
    &DmIsalive,
    &DmKeysHide,
    &DmLabelsSearchAutoreload,
    &DmLockBatch,
    &DmLocksExclBatchNet,
    &DmLocksGlobalBatchNet,
    &DmLocksGlobalResultBatchNet,
    &DmMaxkey,
    &DmObliterateSkiphave,
    &DmObliterateSkiplabel,
    &DmOpenShowGloballocks,
    &DmPasswordMinlength,
    &DmPopulateSkipkeyed,
    &DmPopulateSkippending,
    &DmProtectsAllowAdmin,
    &DmProtectsExclusioncheck,
    &DmProtectsHide,
    &DmProtectsStreamspec,
    &DmProxyProtects,
    &DmQuickClients,
    &DmQuickDomains,
    &DmQuickHave,
    &DmQuickInteg,
    &DmQuickResolve,
    &DmQuickRev,
    &DmQuickWorking,
    &DmRenameuserScanthresh,
    &DmReopenBatch,
    &DmRepoNoautocreate,
    &DmRepoUnpack,
    &DmResolveAttrib,
    &DmResolveIgnoredeleted,
    &DmRevScanThresh,
    &DmRevcxThresh1,
    &DmRevcxThresh2,
    &DmRevertBatch,
    &DmRotatelogwithjnl,
    &DmShelveAccessupdate,
    &DmShelveMaxfiles,
    &DmShelveMaxsize,
    &DmShelvePromote,
    &DmStatusMatchlines,
    &DmStatusMatchsize,
    &DmStreamParentview,
    &DmStreamComponents,
    &DmStreamSparseBranchmax,
    &DmSyncStreamchange,
    &DmSubprotectsGrantAdmin,
    &DmTopologyLastseenupdate,
    &DmUserAccessupdate,
    &DmUserAccessforce,
    &DmUserAccessmode,
    &DmUserAllowselfupdate,
    &DmUserAutoprotections,
    &DmUserHideinfo,
    &DmUserHideinvalid,
    &DmUserInsecurelogin,
    &DmUserLoginattempts,
    &DmUserNoautocreate,
    &DmUserNumeric,
    &DmUserResetpassword,
    &DmUserSetinitialpasswd,
    &FilesysAtomicRename,
    &FilesysBinaryscan,
    &FilesysBufsize,
    &FilesysCachehint,
    &FilesysChecklinks,
    &FilesysCompressedentropy,
    &FilesysDetectunicode,
    &FilesysDetectutf8,
    &FilesysLockdelay,
    &FilesysLocktimeout,
    &FilesysLocktry,
    &FilesysMaketmp,
    &FilesysMaxmap,
    &FilesysMaxsymlink,
    &FilesysMaxtmp,
    &FilesysRestrictsymlinks,
    &FilesysSymlinkTypemap,
    &FilesysUtf8bom,
    &FilesysExtendlowmark,
    &FilesysWindowsLfn,
    &FilesysClientNullsync,
    &IndexDomainOwner,
    &LbrAutocompress,
    &LbrBufsize,
    &LbrFabricate,
    &LbrProxyCase,
    &LbrRcsExistcheck,
    &LbrRcsMaxlen,
    &LbrReplicaNotransfer,
    &LbrRetryMax,
    &LbrStatInterval,
    &LbrS3Uploadretries,
    &LbrS3Multipart,
    &LbrS3Multipartsz,
    &LbrS3Legacycharmap,
    &LbrVerifyIn,
    &LbrVerifyOut,
    &LbrVerifyScriptOut,
    &LbrStorageDelay,
    &LbrStorageAllowsymlink,
    &LbrStorageSkipkeyed,
    &LbrStorageThreads,
    &LbrRcsLocking,
    &LbrUnloaddepotCompress,
    &LogCmdgrpMaxlength,
    &LogOriginhost,
    &MapJoinmax1,
    &MapJoinmax2,
    &MapLimitMaxlookback,
    &MapMaxwild,
    &MapOverlayLegacy,
    &MergeDlEndeol,
    &NetAutotune,
    &NetBufsize,
    &NetDeltaRplMinsize,
    &NetDeltaRplThreshold,
    &NetDeltaTransferMinsize,
    &NetDeltaTransferThreshold,
    &NetKeepaliveDisable,
    &NetKeepaliveIdle,
    &NetKeepaliveInterval,
    &NetKeepaliveCount,
    &NetHeartbeatInterval,
    &NetHeartbeatWait,
    &NetHeartbeatMissingInterval,
    &NetHeartbeatMissingWait,
    &NetHeartbeatMissingCount,
    &NetMaxfaultpub,
    &NetMaxclosewait,
    &NetMaxwait,
    &NetNagle,
    &NetParallelMax,
    &NetParallelThreads,
    &NetParallelBatch,
    &NetParallelBatchsize,
    &NetParallelCheckalive,
    &NetParallelMin,
    &NetParallelMinsize,
    &NetParallelShelveThreads,
    &NetParallelShelveBatch,
    &NetParallelShelveMin,
    &NetParallelSubmitThreads,
    &NetParallelSubmitBatch,
    &NetParallelSubmitMin,
    &NetParallelSyncSvrthreads,
    &NetQuickack,
    &NetRcvbuflowmark,
    &NetRcvbufmaxsize,
    &NetRcvbufsize,
    &NetReuseport,
    &NetRfc3484,
    &NetSendlimit,
    &NetTcpsize,
    &NetBacklog,
    &NetX3Minsize,
    &ProxyDeliverFix,
    &ProxyMonitorInterval,
    &ProxyMonitorLevel,
    &ProxyClearcachethresh,
    &ProxySuppresswarnings,
    &RcsMaxinsert,
    &RcsNofsync,
    &RmtAllowRemoteuser,
    &RmtEnforceServiceusertype,
    &RpcDelay,
    &RpcDurablewait,
    &RpcHimark,
    &RpcLowmark,
    &RpcIpaddrMismatch,
    &RplArchiveGraph,
    &RplAwaitjnlCount,
    &RplAwaitjnlInterval,
    &RplBufferRelease,
    &RplChecksumAuto,
    &RplChecksumChange,
    &RplChecksumTable,
    &RplCompress,
    &RplCounterHook,
    &RplDeferredSends,
    &RplFilterExpand,
    &RplFilterExpandBatch,
    &RplFilterExpandThreads,
    &RplFilterRestrict,
    &RplFilterRestrictBatch,
    &RplFilterRestrictThreads,
    &RplJnlBatchSize,
    &RplJnlwaitMaxtime,
    &RplJnlwaitAdjust,
    &RplJnlwaitInterval,
    &RplJnlwaitMax,
    &RplJournalAck,
    &RplJournalAckMin,
    &RplJournalcopyLocation,
    &RplLabelsGlobal,
    &RplReplayUserrp,
    &RplTrackBehind,
    &RplTrackBehindInterval,
    &RplVerifyCache,
    &RplVerifyShared,
    &RplPullArchivedepots,
    &RunClientextsAllow,
    &RunMoveAllow,
    &RunObliterateAllow,
    &RunPruneAllow,
    &RunRenameclientAllow,
    &RunUnzipUserAllow,
    &RunUsersAuthorize,
    &ServerCommandlimits,
    &ServerCtrlcFilecleanup,
    &ServerExtensionsAllowAdmin,
    &ServerExtensionsAllowUnsigned,
    &ServerFilecharset,
    &ServerLocksArchive,
    &ServerLocksSync,
    &ServerLocksGlobal,
    &ServerAllowfetch,
    &ServerAllowpush,
    &ServerAllowremotelocking,
    &ServerAllowrewrite,
    &ServerGlobalClientViews,
    &ServerOomAdjScore,
    &ServerMaxcommands,
    &ServerMaxcommandsAllow,
    &FiletypeBypasslock,
    &FiletypeMaxtextsize,
    &SpecHashbuckets,
    &SpecCustom,
    &StreamviewDotsLow,
    &StreamviewSortRemap,
    &SubmitCollisionCheck,
    &SubmitForcenoretransfer,
    &SubmitNoretransfer,
    &SubmitAllowbgtransfer,
    &SubmitAutobgtransfer,
    &SubmitUnlocklocked,
    &SubmitStoragefields,
    &TraitStoragedepotMin,
    &SwitchStreamUnrelated,
    &PushUnlocklocked,
    &SysMemoryPoolfree,
    &SysMemoryProcfree,
    &SysMemoryPoolgrowinc,
    &SysMemoryProcgrowinc,
    &SysMemorySubpools,
    &SysMemoryLimit,
    &SysMemoryDebug,
    &CmdMemoryPoolfree,
    &CmdMemoryProcfree,
    &CmdMemoryLimit,
    &CmdMemoryFlushpool,
    &CmdMemoryListpools,
    &CmdMemoryChkpt,
    &SysMemoryMiShowerrors,
    &SysMemoryMiShowstats,
    &SysMemoryMiVerbose,
    &SysMemoryMiEagercommit,
    &SysMemoryMiArenaeagercommit,
    &SysMemoryMiPurgedecommits,
    &SysMemoryMiAllowlargeospages,
    &SysMemoryMiReservehugeospages,
    &SysMemoryMiReservehugeospagesat,
    &SysMemoryMiReserveosmemory,
    &SysMemoryMiDeprecatedsegmentcache,
    &SysMemoryMiDeprecatedpagereset,
    &SysMemoryMiAbandonedpagepurge,
    &SysMemoryMiDeprecatedsegmentreset,
    &SysMemoryMiEagercommitdelay,
    &SysMemoryMiPurgedelay,
    &SysMemoryMiUsenumanodes,
    &SysMemoryMiLimitosalloc,
    &SysMemoryMiOstag,
    &SysMemoryMiMaxerrors,
    &SysMemoryMiMaxwarnings,
    &SysMemoryMiMaxsegmentreclaim,
    &SysMemoryMiDestroyonexit,
    &SysMemoryMiArenareserve,
    &SysMemoryMiArenapurgemult,
    &SysMemoryMiPurgeextenddelay,
    &SysMemoryStacksize,
    &SysPressureMaxPauseTime,
    &SysPressureMaxPaused,
    &SysPressureMemHigh,
    &SysPressureMemHighDuration,
    &SysPressureMemMedium,
    &SysPressureMemMediumDuration,
    &SysPressureOsCpuHigh,
    &SysPressureOsCpuHighDuration,
    &SysPressureOsMemHigh,
    &SysPressureOsMemHighDuration,
    &SysPressureOsMemMedium,
    &SysPressureOsMemMediumDuration,
    &SysRenameMax,
    &SysRenameWait,
    &SysThreadingGroups,
    &SysTypesAllow64,
    &SysTypesTextStorageBehavior,
    &RplForwardAll,
    &RplForwardLogin,
    &RplPullPosition,
    &RplPullReload,
    &SslSecondarySuite,
    &SslClientTimeout,
    &SslClientTlsVersionMin,
    &SslClientTlsVersionMax,
    &SslClientTrustName,
    &SslClientCertValidate,
    &SslTlsVersionMin,
    &SslTlsVersionMax,
    &SslEnableEtm,
    &SslHandshakeBlocking,
    &TriggersIo,
    &IstatMimicIchanges,
    &InfoZ9authUsercheck,
    &AuthAutologinprompt,
    &RplSubmitNocopy,
    &Auth2faPersist,
    &AuthTicketsNounlocked,
    &AuthSsoAllowPasswd,
    &AuthSsoNonldap,
    &ZlibCompressionLevel,
    &ZlibDisableOptim,
    &LbrScanIgnorePattern,
    &SecurityDigest,
    &SslClientCaPath,
    &SslClientCipherList,
    &SslClientCipherSuites,
    &SslCipherList,
    &SslCipherSuites,
    &SslKeylogFile,
    &S3ErrorRetry,
    &S3CredentialerrorRetry,
    nullptr,
};
