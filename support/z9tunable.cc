#include "support/z9tunable.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "msgs/msgconfig.h"
#include "msgs/msgsupp.h"
#include "support/error.h"
#include "support/z9debug.h"

Z9Tunable z9tunable;

#define D(name) &MsgConfig::name

// Fields: name, isSet, value, minVal, maxVal, modVal, k, original, sensitive,
// description, recVal, svr, restart, support, cat. Rows this library never
// reads carry 0 and the whole int range until their values are settled.

// clang-format off
Z9Tunable::tunable Z9Tunable::list[] = {
    { "db", 0, 0, 0, 10, 1, 1, 0, 0, D(Db), nullptr, 0, 0, 0, 0 },
    { "diff", 0, 0, 0, 10, 1, 1, 0, 0, D(Diff), nullptr, 0, 0, 0, 0 },
    { "dm", 0, 0, 0, 10, 1, 1, 0, 0, D(Dm), nullptr, 0, 0, 0, 0 },
    { "dmc", 0, 0, 0, 10, 1, 1, 0, 0, D(Dmc), nullptr, 0, 0, 0, 0 },
    { "ftp", 0, 0, 0, 10, 1, 1, 0, 0, D(Ftp), nullptr, 0, 0, 0, 0 },
    { "handle", 0, 0, 0, 10, 1, 1, 0, 0, D(Handle), nullptr, 0, 0, 0, 0 },
    { "lbr", 0, 0, 0, 10, 1, 1, 0, 0, D(Lbr), nullptr, 0, 0, 0, 0 },
    { "map", 0, 0, 0, 10, 1, 1, 0, 0, D(Map), nullptr, 0, 0, 0, 0 },
    { "net", 0, 0, 0, 10, 1, 1, 0, 0, D(Net), nullptr, 0, 0, 0, 0 },
    { "options", 0, 0, 0, 10, 1, 1, 0, 0, D(Options), nullptr, 0, 0, 0, 0 },
    { "peek", 0, 0, 0, 10, 1, 1, 0, 0, D(Peek), nullptr, 0, 0, 0, 0 },
    { "rcs", 0, 0, 0, 10, 1, 1, 0, 0, D(Rcs), nullptr, 0, 0, 0, 0 },
    { "records", 0, 0, 0, 10, 1, 1, 0, 0, D(Records), nullptr, 0, 0, 0, 0 },
    { "rpc", 0, 0, 0, 10, 1, 1, 0, 0, D(Rpc), nullptr, 0, 0, 0, 0 },
    { "server", 0, 0, 0, 10, 1, 1, 0, 0, D(Server), nullptr, 0, 0, 0, 0 },
    { "spec", 0, 0, 0, 10, 1, 1, 0, 0, D(Spec), nullptr, 0, 0, 0, 0 },
    { "track", 0, -1, -1, 10, 1, 1, -1, 0, D(Track), nullptr, 0, 0, 0, 0 },
    { "ob", 0, 0, 0, 10, 1, 1, 0, 0, D(Ob), nullptr, 0, 0, 0, 0 },
    { "viewgen", 0, 0, 0, 10, 1, 1, 0, 0, D(Viewgen), nullptr, 0, 0, 0, 0 },
    { "rpl", 0, 0, 0, 10, 1, 1, 0, 0, D(Rpl), nullptr, 0, 0, 0, 0 },
    { "ssl", 0, 0, 0, 10, 1, 1, 0, 0, D(Ssl), nullptr, 0, 0, 0, 0 },
    { "time", 0, 0, 0, 10, 1, 1, 0, 0, D(Time), nullptr, 0, 0, 0, 0 },
    { "cluster", 0, 0, 0, 10, 1, 1, 0, 0, D(Cluster), nullptr, 0, 0, 0, 0 },
    { "zk", 0, 0, 0, 10, 1, 1, 0, 0, D(Zk), nullptr, 0, 0, 0, 0 },
    { "ldap", 0, 0, 0, 10, 1, 1, 0, 0, D(Ldap), nullptr, 0, 0, 0, 0 },
    { "dvcs", 0, 0, 0, 10, 1, 1, 0, 0, D(Dvcs), nullptr, 0, 0, 0, 0 },
    { "graph", 0, 0, 0, 10, 1, 1, 0, 0, D(Graph), nullptr, 0, 0, 0, 0 },
    { "ruvex", 0, 0, 0, 10, 1, 1, 0, 0, D(Ruvex), nullptr, 0, 0, 0, 0 },
    { "fovr", 0, 0, 0, 10, 1, 1, 0, 0, D(Fovr), nullptr, 0, 0, 0, 0 },
    { "script", 0, 0, 0, 10, 1, 1, 0, 0, D(Script), nullptr, 0, 0, 0, 0 },
    { "stg", 0, 0, 0, 30, 1, 1, 0, 0, D(Stg), nullptr, 0, 0, 0, 0 },
    { "thread", 0, 0, 0, 10, 1, 1, 0, 0, D(Thread), nullptr, 0, 0, 0, 0 },
    { "exts", 0, 0, 0, 10, 1, 1, 0, 0, D(Exts), nullptr, 0, 0, 0, 0 },
    { "protect", 0, 1, 0, 10, 1, 1, 1, 0, D(Protect), nullptr, 0, 0, 0, 0 },
    { "heartbeat", 0, 0, 0, 10, 1, 1, 0, 0, D(Heartbeat), nullptr, 0, 0, 0, 0 },
    { "shelve", 0, 0, 0, 10, 1, 1, 0, 0, D(Shelve), nullptr, 0, 0, 0, 0 },
    { "sqw", 0, 0, 0, 10, 1, 1, 0, 0, D(Sqw), nullptr, 0, 0, 0, 0 },
    { "stm", 0, 0, 0, 10, 1, 1, 0, 0, D(Stm), nullptr, 0, 0, 0, 0 },
    { "pcheck", 0, 0, 0, 10, 1, 1, 0, 0, D(Pcheck), nullptr, 0, 0, 0, 0 },
    { "topology", 0, 0, 0, 10, 1, 1, 0, 0, D(Topology), nullptr, 0, 0, 0, 0 },
    { "resource", 0, 0, 0, 10, 1, 1, 0, 0, D(Resource), nullptr, 0, 0, 0, 0 },
    { "s3", 0, 0, 0, 10, 1, 1, 0, 0, D(S3), nullptr, 0, 0, 0, 0 },
    { "suptool", 0, 0, 0, 10, 1, 1, 0, 0, D(Suptool), nullptr, 0, 0, 0, 0 },
    { "elog", 0, 1, 0, 5, 1, 1, 1, 0, D(Elog), nullptr, 0, 0, 0, 0 },
    { "dltxfer", 0, 0, 0, 10, 1, 1, 0, 0, D(Dltxfer), nullptr, 0, 0, 0, 0 },
    { "perf", 0, 0, 0, 10, 1, 1, 0, 0, D(Perf), nullptr, 0, 0, 0, 0 },
    { "webserver", 0, 0, 0, 10, 1, 1, 0, 0, D(Webserver), nullptr, 0, 0, 0, 0 },
    { "cluster.journal.shared", 0, 0, INT_MIN, INT_MAX, 1, 1, 0, 0, D(ClusterJournalShared), nullptr, 0, 0, 0, 0 },
    { "db.checkpoint.bufsize", 0, 0, INT_MIN, INT_MAX, 1, 1, 0, 0, D(DbCheckpointBufsize), nullptr, 0, 0, 0, 0 },
    { "db.checkpoint.threads", 0, 0, INT_MIN, INT_MAX, 1, 1, 0, 0, D(DbCheckpointThreads), nullptr, 0, 0, 0, 0 },
    { "db.checkpoint.worklevel", 0, 0, INT_MIN, INT_MAX, 1, 1, 0, 0, D(DbCheckpointWorklevel), nullptr, 0, 0, 0, 0 },
    { "db.checkpoint.reqlevel", 0, 0, INT_MIN, INT_MAX, 1, 1, 0, 0, D(DbCheckpointReqlevel), nullptr, 0, 0, 0, 0 },
    { "db.checkpoint.numfiles", 0, 0, INT_MIN, INT_MAX, 1, 1, 0, 0, D(DbCheckpointNumfiles), nullptr, 0, 0, 0, 0 },
    { "db.experimental.logging", 0, 0, INT_MIN, INT_MAX, 1, 1, 0, 0, D(DbExperimentalLogging), nullptr, 0, 0, 0, 0 },
    { "db.internal.repair", 0, 0, INT_MIN, INT_MAX, 1, 1, 0, 0, D(DbInternalRepair), nullptr, 0, 0, 0, 0 },
    { "db.isalive", 0, 0, INT_MIN, INT_MAX, 1, 1, 0, 0, D(DbIsalive), nullptr, 0, 0, 0, 0 },
    { "db.jnlack.shared", 0, 0, INT_MIN, INT_MAX, 1, 1, 0, 0, D(DbJnlackShared), nullptr, 0, 0, 0, 0 },
    { "db.journalrotate.warnthresh", 0, 0, INT_MIN, INT_MAX, 1, 1, 0, 0, D(DbJournalrotateWarnthresh), nullptr, 0, 0, 0, 0 },
    { "db.monitor.addthresh", 0, 0, INT_MIN, INT_MAX, 1, 1, 0, 0, D(DbMonitorAddthresh), nullptr, 0, 0, 0, 0 },
    { "db.monitor.interval", 0, 0, INT_MIN, INT_MAX, 1, 1, 0, 0, D(DbMonitorInterval), nullptr, 0, 0, 0, 0 },
    { "db.monitor.minruntime", 0, 0, INT_MIN, INT_MAX, 1, 1, 0, 0, D(DbMonitorMinruntime), nullptr, 0, 0, 0, 0 },
    { "db.monitor.term.allow", 0, 0, INT_MIN, INT_MAX, 1, 1, 0, 0, D(DbMonitorTermAllow), nullptr, 0, 0, 0, 0 },
    { "db.monitor.shared", 0, 0, INT_MIN, INT_MAX, 1, 1, 0, 0, D(DbMonitorShared), nullptr, 0, 0, 0, 0 },
    { "db.page.migrate", 0, 0, INT_MIN, INT_MAX, 1, 1, 0, 0, D(DbPageMigrate), nullptr, 0, 0, 0, 0 },
    { "db.partition.dropondelete", 0, 0, INT_MIN, INT_MAX, 1, 1, 0, 0, D(DbPartitionDropondelete), nullptr, 0, 0, 0, 0 },
    { "db.partition.verify", 0, 0, INT_MIN, INT_MAX, 1, 1, 0, 0, D(DbPartitionVerify), nullptr, 0, 0, 0, 0 },
    { "db.peeking", 0, 0, INT_MIN, INT_MAX, 1, 1, 0, 0, D(DbPeeking), nullptr, 0, 0, 0, 0 },
    { "db.peeking.usemaxlock", 0, 0, INT_MIN, INT_MAX, 1, 1, 0, 0, D(DbPeekingUsemaxlock), nullptr, 0, 0, 0, 0 },
    { "db.reorg.disable", 0, 0, INT_MIN, INT_MAX, 1, 1, 0, 0, D(DbReorgDisable), nullptr, 0, 0, 0, 0 },
    { "db.reorg.misorder", 0, 0, INT_MIN, INT_MAX, 1, 1, 0, 0, D(DbReorgMisorder), nullptr, 0, 0, 0, 0 },
    { "db.reorg.occup", 0, 0, INT_MIN, INT_MAX, 1, 1, 0, 0, D(DbReorgOccup), nullptr, 0, 0, 0, 0 },
    { "db.rt.io", 0, 0, INT_MIN, INT_MAX, 1, 1, 0, 0, D(DbRtIo), nullptr, 0, 0, 0, 0 },
    { "db.trylock", 0, 0, INT_MIN, INT_MAX, 1, 1, 0, 0, D(DbTrylock), nullptr, 0, 0, 0, 0 },
    { "dbarray.putcheck", 0, 0, INT_MIN, INT_MAX, 1, 1, 0, 0, D(DbarrayPutcheck), nullptr, 0, 0, 0, 0 },
    { "dbarray.reserve", 0, 0, INT_MIN, INT_MAX, 1, 1, 0, 0, D(DbarrayReserve), nullptr, 0, 0, 0, 0 },
    { "dbjournal.bufsize", 0, 0, INT_MIN, INT_MAX, 1, 1, 0, 0, D(DbjournalBufsize), nullptr, 0, 0, 0, 0 },
    { "dbjournal.wordsize", 0, 0, INT_MIN, INT_MAX, 1, 1, 0, 0, D(DbjournalWordsize), nullptr, 0, 0, 0, 0 },
    { "dbopen.cache", 0, 0, INT_MIN, INT_MAX, 1, 1, 0, 0, D(DbopenCache), nullptr, 0, 0, 0, 0 },
    { "dbopen.cache.wide", 0, 0, INT_MIN, INT_MAX, 1, 1, 0, 0, D(DbopenCacheWide), nullptr, 0, 0, 0, 0 },
    { "dbopen.freepct", 0, 0, INT_MIN, INT_MAX, 1, 1, 0, 0, D(DbopenFreepct), nullptr, 0, 0, 0, 0 },
    { "dbopen.mismatch.delay", 0, 0, INT_MIN, INT_MAX, 1, 1, 0, 0, D(DbopenMismatchDelay), nullptr, 0, 0, 0, 0 },
    { "dbopen.nofsync", 0, 0, INT_MIN, INT_MAX, 1, 1, 0, 0, D(DbopenNofsync), nullptr, 0, 0, 0, 0 },
    { "dbopen.pagesize", 0, 8192, 8192, 16384, 8192, 1024, 8192, 0, D(DbopenPagesize), nullptr, 0, 0, 0, 0 },
    { "dbopen.retry", 0, 0, INT_MIN, INT_MAX, 1, 1, 0, 0, D(DbopenRetry), nullptr, 0, 0, 0, 0 },
    { "diff.binary.rcs", 0, 0, INT_MIN, INT_MAX, 1, 1, 0, 0, D(DiffBinaryRcs), nullptr, 0, 0, 0, 0 },
    { "diff.slimit1", 0, 10000000, 10000, INT_MAX, 1, 1000, 10000000, 0, D(DiffSlimit1), nullptr, 0, 0, 0, 0 },
    { "diff.slimit2", 0, 100000000, 10000, INT_MAX, 1, 1000, 100000000, 0, D(DiffSlimit2), nullptr, 0, 0, 0, 0 },
    { "diff.sthresh", 0, 50000, 1000, INT_MAX, 1, 1000, 50000, 0, D(DiffSthresh), nullptr, 0, 0, 0, 0 },
    { "dm.altsync.enforce", 0, 0, INT_MIN, INT_MAX, 1, 1, 0, 0, D(DmAltsyncEnforce), nullptr, 0, 0, 0, 0 },
    { "dm.annotate.maxsize", 0, 0, INT_MIN, INT_MAX, 1, 1, 0, 0, D(DmAnnotateMaxsize), nullptr, 0, 0, 0, 0 },
    { "dm.batch.domains", 0, 0, INT_MIN, INT_MAX, 1, 1, 0, 0, D(DmBatchDomains), nullptr, 0, 0, 0, 0 },
    { "dm.batch.net", 0, 0, INT_MIN, INT_MAX, 1, 1, 0, 0, D(DmBatchNet), nullptr, 0, 0, 0, 0 },
    { "dm.change.restrict.pending", 0, 0, INT_MIN, INT_MAX, 1, 1, 0, 0, D(DmChangeRestrictPending), nullptr, 0, 0, 0, 0 },
    { "dm.change.skipkeyed", 0, 0, INT_MIN, INT_MAX, 1, 1, 0, 0, D(DmChangeSkipkeyed), nullptr, 0, 0, 0, 0 },
    { "dm.changes.thresh1", 0, 0, INT_MIN, INT_MAX, 1, 1, 0, 0, D(DmChangesThresh1), nullptr, 0, 0, 0, 0 },
    { "dm.changes.thresh2", 0, 0, INT_MIN, INT_MAX, 1, 1, 0, 0, D(DmChangesThresh2), nullptr, 0, 0, 0, 0 },
    { "dm.changeview.openable", 0, 0, INT_MIN, INT_MAX, 1, 1, 0, 0, D(DmChangeviewOpenable), nullptr, 0, 0, 0, 0 },
    { "dm.client.initroot", 0, 0, INT_MIN, INT_MAX, 1, 1, 0, 0, D(DmClientInitroot), nullptr, 0, 0, 0, 0 },
    { "dm.client.limitprotects", 0, 0, INT_MIN, INT_MAX, 1, 1, 0, 0, D(DmClientLimitprotects), nullptr, 0, 0, 0, 0 },
    { "dm.configure.comment.mandatory", 0, 0, INT_MIN, INT_MAX, 1, 1, 0, 0, D(DmConfigureCommentMandatory), nullptr, 0, 0, 0, 0 },
    { "dm.copy.attributes", 0, 0, INT_MIN, INT_MAX, 1, 1, 0, 0, D(DmCopyAttributes), nullptr, 0, 0, 0, 0 },
    { "dm.copy.movewarn", 0, 0, INT_MIN, INT_MAX, 1, 1, 0, 0, D(DmCopyMovewarn), nullptr, 0, 0, 0, 0 },
    { "dm.domain.accessupdate", 0, 0, INT_MIN, INT_MAX, 1, 1, 0, 0, D(DmDomainAccessupdate), nullptr, 0, 0, 0, 0 },
    { "dm.domain.accessforce", 0, 0, INT_MIN, INT_MAX, 1, 1, 0, 0, D(DmDomainAccessforce), nullptr, 0, 0, 0, 0 },
    { "dm.dvcs.allowcasemismatch", 0, 0, INT_MIN, INT_MAX, 1, 1, 0, 0, D(DmDvcsAllowcasemismatch), nullptr, 0, 0, 0, 0 },
    { "dm.fetch.preservechangenumbers", 0, 0, INT_MIN, INT_MAX, 1, 1, 0, 0, D(DmFetchPreservechangenumbers), nullptr, 0, 0, 0, 0 },
    { "dm.flushforce", 0, 0, INT_MIN, INT_MAX, 1, 1, 0, 0, D(DmFlushforce), nullptr, 0, 0, 0, 0 },
    { "dm.flushtry", 0, 0, INT_MIN, INT_MAX, 1, 1, 0, 0, D(DmFlushtry), nullptr, 0, 0, 0, 0 },
    { "dm.fstat.outputthreshold", 0, 0, INT_MIN, INT_MAX, 1, 1, 0, 0, D(DmFstatOutputthreshold), nullptr, 0, 0, 0, 0 },
    { "dm.fstat.maxcontent", 0, 0, INT_MIN, INT_MAX, 1, 1, 0, 0, D(DmFstatMaxcontent), nullptr, 0, 0, 0, 0 },
    { "dm.fstat.maxattrsize", 0, 0, INT_MIN, INT_MAX, 1, 1, 0, 0, D(DmFstatMaxattrsize), nullptr, 0, 0, 0, 0 },
    { "dm.graph.enabled", 0, 0, INT_MIN, INT_MAX, 1, 1, 0, 0, D(DmGraphEnabled), nullptr, 0, 0, 0, 0 },
    { "dm.grep.maxlinelength", 0, 0, INT_MIN, INT_MAX, 1, 1, 0, 0, D(DmGrepMaxlinelength), nullptr, 0, 0, 0, 0 },
    { "dm.grep.maxrevs", 0, 0, INT_MIN, INT_MAX, 1, 1, 0, 0, D(DmGrepMaxrevs), nullptr, 0, 0, 0, 0 },
    { "dm.grep.maxcontext", 0, 0, INT_MIN, INT_MAX, 1, 1, 0, 0, D(DmGrepMaxcontext), nullptr, 0, 0, 0, 0 },
    { "dm.group.hideinfo", 0, 0, INT_MIN, INT_MAX, 1, 1, 0, 0, D(DmGroupHideinfo), nullptr, 0, 0, 0, 0 },
    { "dm.have.preload", 0, 0, INT_MIN, INT_MAX, 1, 1, 0, 0, D(DmHavePreload), nullptr, 0, 0, 0, 0 },
    { "dm.info.hide", 0, 0, INT_MIN, INT_MAX, 1, 1, 0, 0, D(DmInfoHide), nullptr, 0, 0, 0, 0 },
    { "dm.integ.engine", 0, 0, INT_MIN, INT_MAX, 1, 1, 0, 0, D(DmIntegEngine), nullptr, 0, 0, 0, 0 },
    { "dm.integ.maxact", 0, 0, INT_MIN, INT_MAX, 1, 1, 0, 0, D(DmIntegMaxact), nullptr, 0, 0, 0, 0 },
    { "dm.integ.maxbranch", 0, 0, INT_MIN, INT_MAX, 1, 1, 0, 0, D(DmIntegMaxbranch), nullptr, 0, 0, 0, 0 },
    { "dm.integ.multiplestreams", 0, 0, INT_MIN, INT_MAX, 1, 1, 0, 0, D(DmIntegMultiplestreams), nullptr, 0, 0, 0, 0 },
    { "dm.integ.stream.allowdepotfilespec", 0, 0, INT_MIN, INT_MAX, 1, 1, 0, 0, D(DmIntegStreamAllowdepotfilespec), nullptr, 0, 0, 0, 0 },
    { "dm.integ.streamspec", 0, 0, INT_MIN, INT_MAX, 1, 1, 0, 0, D(DmIntegStreamspec), nullptr, 0, 0, 0, 0 },
    { "dm.integ.tweaks", 0, 0, INT_MIN, INT_MAX, 1, 1, 0, 0, D(DmIntegTweaks), nullptr, 0, 0, 0, 0 },
    { "dm.integ.undo", 0, 0, INT_MIN, INT_MAX, 1, 1, 0, 0, D(DmIntegUndo), nullptr, 0, 0, 0, 0 },
    { "dm.isalive", 0, 0, INT_MIN, INT_MAX, 1, 1, 0, 0, D(DmIsalive), nullptr, 0, 0, 0, 0 },
    { "dm.keys.hide", 0, 0, INT_MIN, INT_MAX, 1, 1, 0, 0, D(DmKeysHide), nullptr, 0, 0, 0, 0 },
    { "dm.labels.search.autoreload", 0, 0, INT_MIN, INT_MAX, 1, 1, 0, 0, D(DmLabelsSearchAutoreload), nullptr, 0, 0, 0, 0 },
    { "dm.lock.batch", 0, 0, INT_MIN, INT_MAX, 1, 1, 0, 0, D(DmLockBatch), nullptr, 0, 0, 0, 0 },
    { "dm.locks.excl.batch.net", 0, 0, INT_MIN, INT_MAX, 1, 1, 0, 0, D(DmLocksExclBatchNet), nullptr, 0, 0, 0, 0 },
    { "dm.locks.global.batch.net", 0, 0, INT_MIN, INT_MAX, 1, 1, 0, 0, D(DmLocksGlobalBatchNet), nullptr, 0, 0, 0, 0 },
    { "dm.locks.global.result.batch.net", 0, 0, INT_MIN, INT_MAX, 1, 1, 0, 0, D(DmLocksGlobalResultBatchNet), nullptr, 0, 0, 0, 0 },
    { "dm.maxkey", 0, 1024, 64, 4096, 1, 1024, 1024, 0, D(DmMaxkey), nullptr, 0, 0, 0, 0 },
    { "dm.obliterate.skiphave", 0, 0, INT_MIN, INT_MAX, 1, 1, 0, 0, D(DmObliterateSkiphave), nullptr, 0, 0, 0, 0 },
    { "dm.obliterate.skiplabel", 0, 0, INT_MIN, INT_MAX, 1, 1, 0, 0, D(DmObliterateSkiplabel), nullptr, 0, 0, 0, 0 },
    { "dm.open.show.globallocks", 0, 0, INT_MIN, INT_MAX, 1, 1, 0, 0, D(DmOpenShowGloballocks), nullptr, 0, 0, 0, 0 },
    { "dm.password.minlength", 0, 0, INT_MIN, INT_MAX, 1, 1, 0, 0, D(DmPasswordMinlength), nullptr, 0, 0, 0, 0 },
    { "dm.populate.skipkeyed", 0, 0, INT_MIN, INT_MAX, 1, 1, 0, 0, D(DmPopulateSkipkeyed), nullptr, 0, 0, 0, 0 },
    { "dm.populate.skippending", 0, 0, INT_MIN, INT_MAX, 1, 1, 0, 0, D(DmPopulateSkippending), nullptr, 0, 0, 0, 0 },
    { "dm.protects.allow.admin", 0, 0, INT_MIN, INT_MAX, 1, 1, 0, 0, D(DmProtectsAllowAdmin), nullptr, 0, 0, 0, 0 },
    { "dm.protects.exclusioncheck", 0, 0, INT_MIN, INT_MAX, 1, 1, 0, 0, D(DmProtectsExclusioncheck), nullptr, 0, 0, 0, 0 },
    { "dm.protects.hide", 0, 0, INT_MIN, INT_MAX, 1, 1, 0, 0, D(DmProtectsHide), nullptr, 0, 0, 0, 0 },
    { "dm.protects.streamspec", 0, 0, INT_MIN, INT_MAX, 1, 1, 0, 0, D(DmProtectsStreamspec), nullptr, 0, 0, 0, 0 },
    { "dm.proxy.protects", 0, 0, INT_MIN, INT_MAX, 1, 1, 0, 0, D(DmProxyProtects), nullptr, 0, 0, 0, 0 },
    { "dm.quick.clients", 0, 0, INT_MIN, INT_MAX, 1, 1, 0, 0, D(DmQuickClients), nullptr, 0, 0, 0, 0 },
    { "dm.quick.domains", 0, 0, INT_MIN, INT_MAX, 1, 1, 0, 0, D(DmQuickDomains), nullptr, 0, 0, 0, 0 },
    { "dm.quick.have", 0, 0, INT_MIN, INT_MAX, 1, 1, 0, 0, D(DmQuickHave), nullptr, 0, 0, 0, 0 },
    { "dm.quick.integ", 0, 0, INT_MIN, INT_MAX, 1, 1, 0, 0, D(DmQuickInteg), nullptr, 0, 0, 0, 0 },
    { "dm.quick.resolve", 0, 0, INT_MIN, INT_MAX, 1, 1, 0, 0, D(DmQuickResolve), nullptr, 0, 0, 0, 0 },
    { "dm.quick.rev", 0, 0, INT_MIN, INT_MAX, 1, 1, 0, 0, D(DmQuickRev), nullptr, 0, 0, 0, 0 },
    { "dm.quick.working", 0, 0, INT_MIN, INT_MAX, 1, 1, 0, 0, D(DmQuickWorking), nullptr, 0, 0, 0, 0 },
    { "dm.renameuser.scanthresh", 0, 0, INT_MIN, INT_MAX, 1, 1, 0, 0, D(DmRenameuserScanthresh), nullptr, 0, 0, 0, 0 },
    { "dm.reopen.batch", 0, 0, INT_MIN, INT_MAX, 1, 1, 0, 0, D(DmReopenBatch), nullptr, 0, 0, 0, 0 },
    { "dm.repo.noautocreate", 0, 0, INT_MIN, INT_MAX, 1, 1, 0, 0, D(DmRepoNoautocreate), nullptr, 0, 0, 0, 0 },
    { "dm.repo.unpack", 0, 0, INT_MIN, INT_MAX, 1, 1, 0, 0, D(DmRepoUnpack), nullptr, 0, 0, 0, 0 },
    { "dm.resolve.attrib", 0, 0, INT_MIN, INT_MAX, 1, 1, 0, 0, D(DmResolveAttrib), nullptr, 0, 0, 0, 0 },
    { "dm.resolve.ignoredeleted", 0, 0, INT_MIN, INT_MAX, 1, 1, 0, 0, D(DmResolveIgnoredeleted), nullptr, 0, 0, 0, 0 },
    { "dm.rev.scan.thresh", 0, 0, INT_MIN, INT_MAX, 1, 1, 0, 0, D(DmRevScanThresh), nullptr, 0, 0, 0, 0 },
    { "dm.revcx.thresh1", 0, 0, INT_MIN, INT_MAX, 1, 1, 0, 0, D(DmRevcxThresh1), nullptr, 0, 0, 0, 0 },
    { "dm.revcx.thresh2", 0, 0, INT_MIN, INT_MAX, 1, 1, 0, 0, D(DmRevcxThresh2), nullptr, 0, 0, 0, 0 },
    { "dm.revert.batch", 0, 0, INT_MIN, INT_MAX, 1, 1, 0, 0, D(DmRevertBatch), nullptr, 0, 0, 0, 0 },
    { "dm.rotatelogwithjnl", 0, 0, INT_MIN, INT_MAX, 1, 1, 0, 0, D(DmRotatelogwithjnl), nullptr, 0, 0, 0, 0 },
    { "dm.shelve.accessupdate", 0, 0, INT_MIN, INT_MAX, 1, 1, 0, 0, D(DmShelveAccessupdate), nullptr, 0, 0, 0, 0 },
    { "dm.shelve.maxfiles", 0, 0, INT_MIN, INT_MAX, 1, 1, 0, 0, D(DmShelveMaxfiles), nullptr, 0, 0, 0, 0 },
    { "dm.shelve.maxsize", 0, 0, INT_MIN, INT_MAX, 1, 1, 0, 0, D(DmShelveMaxsize), nullptr, 0, 0, 0, 0 },
    { "dm.shelve.promote", 0, 0, INT_MIN, INT_MAX, 1, 1, 0, 0, D(DmShelvePromote), nullptr, 0, 0, 0, 0 },
    { "dm.status.matchlines", 0, 0, INT_MIN, INT_MAX, 1, 1, 0, 0, D(DmStatusMatchlines), nullptr, 0, 0, 0, 0 },
    { "dm.status.matchsize", 0, 0, INT_MIN, INT_MAX, 1, 1, 0, 0, D(DmStatusMatchsize), nullptr, 0, 0, 0, 0 },
    { "dm.stream.parentview", 0, 0, INT_MIN, INT_MAX, 1, 1, 0, 0, D(DmStreamParentview), nullptr, 0, 0, 0, 0 },
    { "dm.stream.components", 0, 0, INT_MIN, INT_MAX, 1, 1, 0, 0, D(DmStreamComponents), nullptr, 0, 0, 0, 0 },
    { "dm.stream.sparse.branchmax", 0, 0, INT_MIN, INT_MAX, 1, 1, 0, 0, D(DmStreamSparseBranchmax), nullptr, 0, 0, 0, 0 },
    { "dm.sync.streamchange", 0, 0, INT_MIN, INT_MAX, 1, 1, 0, 0, D(DmSyncStreamchange), nullptr, 0, 0, 0, 0 },
    { "dm.subprotects.grant.admin", 0, 0, INT_MIN, INT_MAX, 1, 1, 0, 0, D(DmSubprotectsGrantAdmin), nullptr, 0, 0, 0, 0 },
    { "dm.topology.lastseenupdate", 0, 0, INT_MIN, INT_MAX, 1, 1, 0, 0, D(DmTopologyLastseenupdate), nullptr, 0, 0, 0, 0 },
    { "dm.user.accessupdate", 0, 0, INT_MIN, INT_MAX, 1, 1, 0, 0, D(DmUserAccessupdate), nullptr, 0, 0, 0, 0 },
    { "dm.user.accessforce", 0, 0, INT_MIN, INT_MAX, 1, 1, 0, 0, D(DmUserAccessforce), nullptr, 0, 0, 0, 0 },
    { "dm.user.accessmode", 0, 0, INT_MIN, INT_MAX, 1, 1, 0, 0, D(DmUserAccessmode), nullptr, 0, 0, 0, 0 },
    { "dm.user.allowselfupdate", 0, 0, INT_MIN, INT_MAX, 1, 1, 0, 0, D(DmUserAllowselfupdate), nullptr, 0, 0, 0, 0 },
    { "dm.user.autoprotections", 0, 0, INT_MIN, INT_MAX, 1, 1, 0, 0, D(DmUserAutoprotections), nullptr, 0, 0, 0, 0 },
    { "dm.user.hideinfo", 0, 0, INT_MIN, INT_MAX, 1, 1, 0, 0, D(DmUserHideinfo), nullptr, 0, 0, 0, 0 },
    { "dm.user.hideinvalid", 0, 0, INT_MIN, INT_MAX, 1, 1, 0, 0, D(DmUserHideinvalid), nullptr, 0, 0, 0, 0 },
    { "dm.user.insecurelogin", 0, 0, INT_MIN, INT_MAX, 1, 1, 0, 0, D(DmUserInsecurelogin), nullptr, 0, 0, 0, 0 },
    { "dm.user.loginattempts", 0, 0, INT_MIN, INT_MAX, 1, 1, 0, 0, D(DmUserLoginattempts), nullptr, 0, 0, 0, 0 },
    { "dm.user.noautocreate", 0, 0, INT_MIN, INT_MAX, 1, 1, 0, 0, D(DmUserNoautocreate), nullptr, 0, 0, 0, 0 },
    { "dm.user.numeric", 0, 0, INT_MIN, INT_MAX, 1, 1, 0, 0, D(DmUserNumeric), nullptr, 0, 0, 0, 0 },
    { "dm.user.resetpassword", 0, 0, INT_MIN, INT_MAX, 1, 1, 0, 0, D(DmUserResetpassword), nullptr, 0, 0, 0, 0 },
    { "dm.user.setinitialpasswd", 0, 0, INT_MIN, INT_MAX, 1, 1, 0, 0, D(DmUserSetinitialpasswd), nullptr, 0, 0, 0, 0 },
    { "filesys.atomic.rename", 0, 0, INT_MIN, INT_MAX, 1, 1, 0, 0, D(FilesysAtomicRename), nullptr, 0, 0, 0, 0 },
    { "filesys.binaryscan", 0, 65536, 0, INT_MAX, 1, 1024, 65536, 0, D(FilesysBinaryscan), nullptr, 0, 0, 0, 0 },
    { "filesys.bufsize", 0, 65536, 4096, 10485760, 1, 1024, 65536, 0, D(FilesysBufsize), nullptr, 0, 0, 0, 0 },
    { "filesys.cachehint", 0, 0, 0, 1, 1, 1, 0, 0, D(FilesysCachehint), nullptr, 0, 0, 0, 0 },
    { "filesys.checklinks", 0, 0, INT_MIN, INT_MAX, 1, 1, 0, 0, D(FilesysChecklinks), nullptr, 0, 0, 0, 0 },
    { "filesys.compressedentropy", 0, 750, 0, 800, 1, 1, 750, 0, D(FilesysCompressedentropy), nullptr, 0, 0, 0, 0 },
    { "filesys.detectunicode", 0, 1, 0, 1, 1, 1, 1, 0, D(FilesysDetectunicode), nullptr, 0, 0, 0, 0 },
    { "filesys.detectutf8", 0, 2, 0, 2, 1, 1, 2, 0, D(FilesysDetectutf8), nullptr, 0, 0, 0, 0 },
    { "filesys.lockdelay", 0, 90, 1, INT_MAX, 1, 1, 90, 0, D(FilesysLockdelay), nullptr, 0, 0, 0, 0 },
    { "filesys.locktimeout", 0, 1000, 0, INT_MAX, 1, 1, 1000, 0, D(FilesysLocktimeout), nullptr, 0, 0, 0, 0 },
    { "filesys.locktry", 0, 100, 1, INT_MAX, 1, 1, 100, 0, D(FilesysLocktry), nullptr, 0, 0, 0, 0 },
    { "filesys.maketmp", 0, 10, 1, INT_MAX, 1, 1000, 10, 0, D(FilesysMaketmp), nullptr, 0, 0, 0, 0 },
    { "filesys.maxmap", 0, 1073741824, 0, INT_MAX, 1, 1024, 1073741824, 0, D(FilesysMaxmap), nullptr, 0, 0, 0, 0 },
    { "filesys.maxsymlink", 0, 1024, 1, INT_MAX, 1, 1024, 1024, 0, D(FilesysMaxsymlink), nullptr, 0, 0, 0, 0 },
    { "filesys.maxtmp", 0, 1000000, 1, INT_MAX, 1, 1000, 1000000, 0, D(FilesysMaxtmp), nullptr, 0, 0, 0, 0 },
    { "filesys.restrictsymlinks", 0, 1, 0, 1, 1, 1, 1, 0, D(FilesysRestrictsymlinks), nullptr, 0, 0, 0, 0 },
    { "filesys.symlink.typemap", 0, 0, 0, 1, 1, 1, 0, 0, D(FilesysSymlinkTypemap), nullptr, 0, 0, 0, 0 },
    { "filesys.utf8bom", 0, 1, 0, 2, 1, 1, 1, 0, D(FilesysUtf8bom), nullptr, 0, 0, 0, 0 },
    { "filesys.extendlowmark", 0, 32768, 0, INT_MAX, 1024, 1024, 32768, 0, D(FilesysExtendlowmark), nullptr, 0, 0, 0, 0 },
    { "filesys.windows.lfn", 0, 0, INT_MIN, INT_MAX, 1, 1, 0, 0, D(FilesysWindowsLfn), nullptr, 0, 0, 0, 0 },
    { "filesys.client.nullsync", 0, 0, 0, 1, 1, 1, 0, 0, D(FilesysClientNullsync), nullptr, 0, 0, 0, 0 },
    { "index.domain.owner", 0, 0, INT_MIN, INT_MAX, 1, 1, 0, 0, D(IndexDomainOwner), nullptr, 0, 0, 0, 0 },
    { "lbr.autocompress", 0, 0, INT_MIN, INT_MAX, 1, 1, 0, 0, D(LbrAutocompress), nullptr, 0, 0, 0, 0 },
    { "lbr.bufsize", 0, 0, INT_MIN, INT_MAX, 1, 1, 0, 0, D(LbrBufsize), nullptr, 0, 0, 0, 0 },
    { "lbr.fabricate", 0, 0, INT_MIN, INT_MAX, 1, 1, 0, 0, D(LbrFabricate), nullptr, 0, 0, 0, 0 },
    { "lbr.proxy.case", 0, 0, INT_MIN, INT_MAX, 1, 1, 0, 0, D(LbrProxyCase), nullptr, 0, 0, 0, 0 },
    { "lbr.rcs.existcheck", 0, 0, INT_MIN, INT_MAX, 1, 1, 0, 0, D(LbrRcsExistcheck), nullptr, 0, 0, 0, 0 },
    { "lbr.rcs.maxlen", 0, 0, INT_MIN, INT_MAX, 1, 1, 0, 0, D(LbrRcsMaxlen), nullptr, 0, 0, 0, 0 },
    { "lbr.replica.notransfer", 0, 0, INT_MIN, INT_MAX, 1, 1, 0, 0, D(LbrReplicaNotransfer), nullptr, 0, 0, 0, 0 },
    { "lbr.retry.max", 0, 0, INT_MIN, INT_MAX, 1, 1, 0, 0, D(LbrRetryMax), nullptr, 0, 0, 0, 0 },
    { "lbr.stat.interval", 0, 0, INT_MIN, INT_MAX, 1, 1, 0, 0, D(LbrStatInterval), nullptr, 0, 0, 0, 0 },
    { "lbr.s3.uploadretries", 0, 0, INT_MIN, INT_MAX, 1, 1, 0, 0, D(LbrS3Uploadretries), nullptr, 0, 0, 0, 0 },
    { "lbr.s3.multipart", 0, 0, INT_MIN, INT_MAX, 1, 1, 0, 0, D(LbrS3Multipart), nullptr, 0, 0, 0, 0 },
    { "lbr.s3.multipartsz", 0, 0, INT_MIN, INT_MAX, 1, 1, 0, 0, D(LbrS3Multipartsz), nullptr, 0, 0, 0, 0 },
    { "lbr.s3.legacycharmap", 0, 0, INT_MIN, INT_MAX, 1, 1, 0, 0, D(LbrS3Legacycharmap), nullptr, 0, 0, 0, 0 },
    { "lbr.verify.in", 0, 0, INT_MIN, INT_MAX, 1, 1, 0, 0, D(LbrVerifyIn), nullptr, 0, 0, 0, 0 },
    { "lbr.verify.out", 0, 1, 0, 1, 1, 1, 1, 0, D(LbrVerifyOut), nullptr, 0, 0, 0, 0 },
    { "lbr.verify.script.out", 0, 0, INT_MIN, INT_MAX, 1, 1, 0, 0, D(LbrVerifyScriptOut), nullptr, 0, 0, 0, 0 },
    { "lbr.storage.delay", 0, 0, INT_MIN, INT_MAX, 1, 1, 0, 0, D(LbrStorageDelay), nullptr, 0, 0, 0, 0 },
    { "lbr.storage.allowsymlink", 0, 0, INT_MIN, INT_MAX, 1, 1, 0, 0, D(LbrStorageAllowsymlink), nullptr, 0, 0, 0, 0 },
    { "lbr.storage.skipkeyed", 0, 0, INT_MIN, INT_MAX, 1, 1, 0, 0, D(LbrStorageSkipkeyed), nullptr, 0, 0, 0, 0 },
    { "lbr.storage.threads", 0, 0, INT_MIN, INT_MAX, 1, 1, 0, 0, D(LbrStorageThreads), nullptr, 0, 0, 0, 0 },
    { "lbr.rcs.locking", 0, 0, INT_MIN, INT_MAX, 1, 1, 0, 0, D(LbrRcsLocking), nullptr, 0, 0, 0, 0 },
    { "lbr.unloaddepot.compress", 0, 0, INT_MIN, INT_MAX, 1, 1, 0, 0, D(LbrUnloaddepotCompress), nullptr, 0, 0, 0, 0 },
    { "log.cmdgrp.maxlength", 0, 0, INT_MIN, INT_MAX, 1, 1, 0, 0, D(LogCmdgrpMaxlength), nullptr, 0, 0, 0, 0 },
    { "log.originhost", 0, 0, INT_MIN, INT_MAX, 1, 1, 0, 0, D(LogOriginhost), nullptr, 0, 0, 0, 0 },
    { "map.joinmax1", 0, 10000, 1, 200000, 1, 1000, 10000, 0, D(MapJoinmax1), nullptr, 0, 0, 0, 0 },
    { "map.joinmax2", 0, 1000000, 1, INT_MAX, 1, 1000, 1000000, 0, D(MapJoinmax2), nullptr, 0, 0, 0, 0 },
    { "map.limit.maxlookback", 0, 0, INT_MIN, INT_MAX, 1, 1, 0, 0, D(MapLimitMaxlookback), nullptr, 0, 0, 0, 0 },
    { "map.maxwild", 0, 10, 1, 10, 1, 1, 10, 0, D(MapMaxwild), nullptr, 0, 0, 0, 0 },
    { "map.overlay.legacy", 0, 0, INT_MIN, INT_MAX, 1, 1, 0, 0, D(MapOverlayLegacy), nullptr, 0, 0, 0, 0 },
    { "merge.dl.endeol", 0, 0, INT_MIN, INT_MAX, 1, 1, 0, 0, D(MergeDlEndeol), nullptr, 0, 0, 0, 0 },
    { "net.autotune", 0, 1, 0, 2, 1, 1, 1, 0, D(NetAutotune), nullptr, 0, 0, 0, 0 },
    { "net.bufsize", 0, 65536, 1, INT_MAX, 1, 1024, 65536, 0, D(NetBufsize), nullptr, 0, 0, 0, 0 },
    { "net.delta.rpl.minsize", 0, 0, INT_MIN, INT_MAX, 1, 1, 0, 0, D(NetDeltaRplMinsize), nullptr, 0, 0, 0, 0 },
    { "net.delta.rpl.threshold", 0, 90, 0, 100, 1, 1, 90, 0, D(NetDeltaRplThreshold), nullptr, 0, 0, 0, 0 },
    { "net.delta.transfer.minsize", 0, 131072, 0, INT_MAX, 1, 1024, 131072, 0, D(NetDeltaTransferMinsize), nullptr, 0, 0, 0, 0 },
    { "net.delta.transfer.threshold", 0, 90, 0, 100, 1, 1, 90, 0, D(NetDeltaTransferThreshold), nullptr, 0, 0, 0, 0 },
    { "net.keepalive.disable", 0, 0, 0, 1, 1, 1000, 0, 0, D(NetKeepaliveDisable), nullptr, 0, 0, 0, 0 },
    { "net.keepalive.idle", 0, 180, 0, INT_MAX, 1, 1000, 180, 0, D(NetKeepaliveIdle), nullptr, 0, 0, 0, 0 },
    { "net.keepalive.interval", 0, 20, 0, INT_MAX, 1, 1000, 20, 0, D(NetKeepaliveInterval), nullptr, 0, 0, 0, 0 },
    { "net.keepalive.count", 0, 6, 0, INT_MAX, 1, 1000, 6, 0, D(NetKeepaliveCount), nullptr, 0, 0, 0, 0 },
    { "net.heartbeat.interval", 0, 0, INT_MIN, INT_MAX, 1, 1, 0, 0, D(NetHeartbeatInterval), nullptr, 0, 0, 0, 0 },
    { "net.heartbeat.wait", 0, 0, INT_MIN, INT_MAX, 1, 1, 0, 0, D(NetHeartbeatWait), nullptr, 0, 0, 0, 0 },
    { "net.heartbeat.missing.interval", 0, 0, INT_MIN, INT_MAX, 1, 1, 0, 0, D(NetHeartbeatMissingInterval), nullptr, 0, 0, 0, 0 },
    { "net.heartbeat.missing.wait", 0, 0, INT_MIN, INT_MAX, 1, 1, 0, 0, D(NetHeartbeatMissingWait), nullptr, 0, 0, 0, 0 },
    { "net.heartbeat.missing.count", 0, 0, INT_MIN, INT_MAX, 1, 1, 0, 0, D(NetHeartbeatMissingCount), nullptr, 0, 0, 0, 0 },
    { "net.maxfaultpub", 0, 0, INT_MIN, INT_MAX, 1, 1, 0, 0, D(NetMaxfaultpub), nullptr, 0, 0, 0, 0 },
    { "net.maxclosewait", 0, 1000, 0, INT_MAX, 1, 1024, 1000, 0, D(NetMaxclosewait), nullptr, 0, 0, 0, 0 },
    { "net.maxwait", 0, 0, 0, INT_MAX, 1, 1024, 0, 0, D(NetMaxwait), nullptr, 0, 0, 0, 0 },
    { "net.nagle", 0, 2, 0, 2, 1, 1, 2, 0, D(NetNagle), nullptr, 0, 0, 0, 0 },
    { "net.parallel.max", 0, 0, INT_MIN, INT_MAX, 1, 1, 0, 0, D(NetParallelMax), nullptr, 0, 0, 0, 0 },
    { "net.parallel.threads", 0, 0, INT_MIN, INT_MAX, 1, 1, 0, 0, D(NetParallelThreads), nullptr, 0, 0, 0, 0 },
    { "net.parallel.batch", 0, 0, INT_MIN, INT_MAX, 1, 1, 0, 0, D(NetParallelBatch), nullptr, 0, 0, 0, 0 },
    { "net.parallel.batchsize", 0, 0, INT_MIN, INT_MAX, 1, 1, 0, 0, D(NetParallelBatchsize), nullptr, 0, 0, 0, 0 },
    { "net.parallel.checkalive", 0, 0, INT_MIN, INT_MAX, 1, 1, 0, 0, D(NetParallelCheckalive), nullptr, 0, 0, 0, 0 },
    { "net.parallel.min", 0, 0, INT_MIN, INT_MAX, 1, 1, 0, 0, D(NetParallelMin), nullptr, 0, 0, 0, 0 },
    { "net.parallel.minsize", 0, 0, INT_MIN, INT_MAX, 1, 1, 0, 0, D(NetParallelMinsize), nullptr, 0, 0, 0, 0 },
    { "net.parallel.shelve.threads", 0, 0, INT_MIN, INT_MAX, 1, 1, 0, 0, D(NetParallelShelveThreads), nullptr, 0, 0, 0, 0 },
    { "net.parallel.shelve.batch", 0, 0, INT_MIN, INT_MAX, 1, 1, 0, 0, D(NetParallelShelveBatch), nullptr, 0, 0, 0, 0 },
    { "net.parallel.shelve.min", 0, 0, INT_MIN, INT_MAX, 1, 1, 0, 0, D(NetParallelShelveMin), nullptr, 0, 0, 0, 0 },
    { "net.parallel.submit.threads", 0, 0, INT_MIN, INT_MAX, 1, 1, 0, 0, D(NetParallelSubmitThreads), nullptr, 0, 0, 0, 0 },
    { "net.parallel.submit.batch", 0, 0, INT_MIN, INT_MAX, 1, 1, 0, 0, D(NetParallelSubmitBatch), nullptr, 0, 0, 0, 0 },
    { "net.parallel.submit.min", 0, 0, INT_MIN, INT_MAX, 1, 1, 0, 0, D(NetParallelSubmitMin), nullptr, 0, 0, 0, 0 },
    { "net.parallel.sync.svrthreads", 0, 0, INT_MIN, INT_MAX, 1, 1, 0, 0, D(NetParallelSyncSvrthreads), nullptr, 0, 0, 0, 0 },
    { "net.quickack", 0, 0, 0, 1, 1, 1, 0, 0, D(NetQuickack), nullptr, 0, 0, 0, 0 },
    { "net.rcvbuflowmark", 0, 0, 0, 32768, 1, 1024, 0, 0, D(NetRcvbuflowmark), nullptr, 0, 0, 0, 0 },
    { "net.rcvbufmaxsize", 0, 104857600, 1, 1073741824, 1, 1024, 104857600, 0, D(NetRcvbufmaxsize), nullptr, 0, 0, 0, 0 },
    { "net.rcvbufsize", 0, 1048576, 1, INT_MAX, 1, 1024, 1048576, 0, D(NetRcvbufsize), nullptr, 0, 0, 0, 0 },
    { "net.reuseport", 0, 0, INT_MIN, INT_MAX, 1, 1, 0, 0, D(NetReuseport), nullptr, 0, 0, 0, 0 },
    { "net.rfc3484", 0, 0, 0, 1, 1, 1, 0, 0, D(NetRfc3484), nullptr, 0, 0, 0, 0 },
    { "net.sendlimit", 0, 4096, 1, INT_MAX, 1, 1024, 4096, 0, D(NetSendlimit), nullptr, 0, 0, 0, 0 },
    { "net.tcpsize", 0, 524288, 1024, 268435456, 1024, 1024, 524288, 0, D(NetTcpsize), nullptr, 0, 0, 0, 0 },
    { "net.backlog", 0, 128, 1, 65536, 1, 1024, 128, 0, D(NetBacklog), nullptr, 0, 0, 0, 0 },
    { "net.x3.minsize", 0, 524288, 0, INT_MAX, 1024, 1024, 524288, 0, D(NetX3Minsize), nullptr, 0, 0, 0, 0 },
    { "proxy.deliver.fix", 0, 0, INT_MIN, INT_MAX, 1, 1, 0, 0, D(ProxyDeliverFix), nullptr, 0, 0, 0, 0 },
    { "proxy.monitor.interval", 0, 0, INT_MIN, INT_MAX, 1, 1, 0, 0, D(ProxyMonitorInterval), nullptr, 0, 0, 0, 0 },
    { "proxy.monitor.level", 0, 0, INT_MIN, INT_MAX, 1, 1, 0, 0, D(ProxyMonitorLevel), nullptr, 0, 0, 0, 0 },
    { "proxy.clearcachethresh", 0, 0, INT_MIN, INT_MAX, 1, 1, 0, 0, D(ProxyClearcachethresh), nullptr, 0, 0, 0, 0 },
    { "proxy.suppresswarnings", 0, 0, INT_MIN, INT_MAX, 1, 1, 0, 0, D(ProxySuppresswarnings), nullptr, 0, 0, 0, 0 },
    { "rcs.maxinsert", 0, 0, INT_MIN, INT_MAX, 1, 1, 0, 0, D(RcsMaxinsert), nullptr, 0, 0, 0, 0 },
    { "rcs.nofsync", 0, 0, INT_MIN, INT_MAX, 1, 1, 0, 0, D(RcsNofsync), nullptr, 0, 0, 0, 0 },
    { "rmt.allow.remoteuser", 0, 0, INT_MIN, INT_MAX, 1, 1, 0, 0, D(RmtAllowRemoteuser), nullptr, 0, 0, 0, 0 },
    { "rmt.enforce.serviceusertype", 0, 0, INT_MIN, INT_MAX, 1, 1, 0, 0, D(RmtEnforceServiceusertype), nullptr, 0, 0, 0, 0 },
    { "rpc.delay", 0, 0, 0, INT_MAX, 1, 1, 0, 0, D(RpcDelay), nullptr, 0, 0, 0, 0 },
    { "rpc.durablewait", 0, 0, INT_MIN, INT_MAX, 1, 1, 0, 0, D(RpcDurablewait), nullptr, 0, 0, 0, 0 },
    { "rpc.himark", 0, 2000, 2000, INT_MAX, 1, 1024, 2000, 0, D(RpcHimark), nullptr, 0, 0, 0, 0 },
    { "rpc.lowmark", 0, 700, 700, INT_MAX, 1, 1024, 700, 0, D(RpcLowmark), nullptr, 0, 0, 0, 0 },
    { "rpc.ipaddr.mismatch", 0, 0, INT_MIN, INT_MAX, 1, 1, 0, 0, D(RpcIpaddrMismatch), nullptr, 0, 0, 0, 0 },
    { "rpl.archive.graph", 0, 0, INT_MIN, INT_MAX, 1, 1, 0, 0, D(RplArchiveGraph), nullptr, 0, 0, 0, 0 },
    { "rpl.awaitjnl.count", 0, 0, INT_MIN, INT_MAX, 1, 1, 0, 0, D(RplAwaitjnlCount), nullptr, 0, 0, 0, 0 },
    { "rpl.awaitjnl.interval", 0, 0, INT_MIN, INT_MAX, 1, 1, 0, 0, D(RplAwaitjnlInterval), nullptr, 0, 0, 0, 0 },
    { "rpl.buffer.release", 0, 0, INT_MIN, INT_MAX, 1, 1, 0, 0, D(RplBufferRelease), nullptr, 0, 0, 0, 0 },
    { "rpl.checksum.auto", 0, 0, INT_MIN, INT_MAX, 1, 1, 0, 0, D(RplChecksumAuto), nullptr, 0, 0, 0, 0 },
    { "rpl.checksum.change", 0, 0, INT_MIN, INT_MAX, 1, 1, 0, 0, D(RplChecksumChange), nullptr, 0, 0, 0, 0 },
    { "rpl.checksum.table", 0, 0, INT_MIN, INT_MAX, 1, 1, 0, 0, D(RplChecksumTable), nullptr, 0, 0, 0, 0 },
    { "rpl.compress", 0, 0, INT_MIN, INT_MAX, 1, 1, 0, 0, D(RplCompress), nullptr, 0, 0, 0, 0 },
    { "rpl.counter.hook", 0, 0, INT_MIN, INT_MAX, 1, 1, 0, 0, D(RplCounterHook), nullptr, 0, 0, 0, 0 },
    { "rpl.deferred.sends", 0, 0, INT_MIN, INT_MAX, 1, 1, 0, 0, D(RplDeferredSends), nullptr, 0, 0, 0, 0 },
    { "rpl.filter.expand", 0, 0, INT_MIN, INT_MAX, 1, 1, 0, 0, D(RplFilterExpand), nullptr, 0, 0, 0, 0 },
    { "rpl.filter.expand.batch", 0, 0, INT_MIN, INT_MAX, 1, 1, 0, 0, D(RplFilterExpandBatch), nullptr, 0, 0, 0, 0 },
    { "rpl.filter.expand.threads", 0, 0, INT_MIN, INT_MAX, 1, 1, 0, 0, D(RplFilterExpandThreads), nullptr, 0, 0, 0, 0 },
    { "rpl.filter.restrict", 0, 0, INT_MIN, INT_MAX, 1, 1, 0, 0, D(RplFilterRestrict), nullptr, 0, 0, 0, 0 },
    { "rpl.filter.restrict.batch", 0, 0, INT_MIN, INT_MAX, 1, 1, 0, 0, D(RplFilterRestrictBatch), nullptr, 0, 0, 0, 0 },
    { "rpl.filter.restrict.threads", 0, 0, INT_MIN, INT_MAX, 1, 1, 0, 0, D(RplFilterRestrictThreads), nullptr, 0, 0, 0, 0 },
    { "rpl.jnl.batch.size", 0, 0, INT_MIN, INT_MAX, 1, 1, 0, 0, D(RplJnlBatchSize), nullptr, 0, 0, 0, 0 },
    { "rpl.jnlwait.maxtime", 0, 0, INT_MIN, INT_MAX, 1, 1, 0, 0, D(RplJnlwaitMaxtime), nullptr, 0, 0, 0, 0 },
    { "rpl.jnlwait.adjust", 0, 0, INT_MIN, INT_MAX, 1, 1, 0, 0, D(RplJnlwaitAdjust), nullptr, 0, 0, 0, 0 },
    { "rpl.jnlwait.interval", 0, 0, INT_MIN, INT_MAX, 1, 1, 0, 0, D(RplJnlwaitInterval), nullptr, 0, 0, 0, 0 },
    { "rpl.jnlwait.max", 0, 0, INT_MIN, INT_MAX, 1, 1, 0, 0, D(RplJnlwaitMax), nullptr, 0, 0, 0, 0 },
    { "rpl.journal.ack", 0, 0, INT_MIN, INT_MAX, 1, 1, 0, 0, D(RplJournalAck), nullptr, 0, 0, 0, 0 },
    { "rpl.journal.ack.min", 0, 0, INT_MIN, INT_MAX, 1, 1, 0, 0, D(RplJournalAckMin), nullptr, 0, 0, 0, 0 },
    { "rpl.journalcopy.location", 0, 0, INT_MIN, INT_MAX, 1, 1, 0, 0, D(RplJournalcopyLocation), nullptr, 0, 0, 0, 0 },
    { "rpl.labels.global", 0, 0, INT_MIN, INT_MAX, 1, 1, 0, 0, D(RplLabelsGlobal), nullptr, 0, 0, 0, 0 },
    { "rpl.replay.userrp", 0, 0, INT_MIN, INT_MAX, 1, 1, 0, 0, D(RplReplayUserrp), nullptr, 0, 0, 0, 0 },
    { "rpl.track.behind", 0, 0, INT_MIN, INT_MAX, 1, 1, 0, 0, D(RplTrackBehind), nullptr, 0, 0, 0, 0 },
    { "rpl.track.behind.interval", 0, 0, INT_MIN, INT_MAX, 1, 1, 0, 0, D(RplTrackBehindInterval), nullptr, 0, 0, 0, 0 },
    { "rpl.verify.cache", 0, 0, INT_MIN, INT_MAX, 1, 1, 0, 0, D(RplVerifyCache), nullptr, 0, 0, 0, 0 },
    { "rpl.verify.shared", 0, 0, INT_MIN, INT_MAX, 1, 1, 0, 0, D(RplVerifyShared), nullptr, 0, 0, 0, 0 },
    { "rpl.pull.archivedepots", 0, 0, INT_MIN, INT_MAX, 1, 1, 0, 0, D(RplPullArchivedepots), nullptr, 0, 0, 0, 0 },
    { "run.clientexts.allow", 0, 0, INT_MIN, INT_MAX, 1, 1, 0, 0, D(RunClientextsAllow), nullptr, 0, 0, 0, 0 },
    { "run.move.allow", 0, 0, INT_MIN, INT_MAX, 1, 1, 0, 0, D(RunMoveAllow), nullptr, 0, 0, 0, 0 },
    { "run.obliterate.allow", 0, 0, INT_MIN, INT_MAX, 1, 1, 0, 0, D(RunObliterateAllow), nullptr, 0, 0, 0, 0 },
    { "run.prune.allow", 0, 0, INT_MIN, INT_MAX, 1, 1, 0, 0, D(RunPruneAllow), nullptr, 0, 0, 0, 0 },
    { "run.renameclient.allow", 0, 0, INT_MIN, INT_MAX, 1, 1, 0, 0, D(RunRenameclientAllow), nullptr, 0, 0, 0, 0 },
    { "run.unzip.user.allow", 0, 0, INT_MIN, INT_MAX, 1, 1, 0, 0, D(RunUnzipUserAllow), nullptr, 0, 0, 0, 0 },
    { "run.users.authorize", 0, 0, INT_MIN, INT_MAX, 1, 1, 0, 0, D(RunUsersAuthorize), nullptr, 0, 0, 0, 0 },
    { "server.commandlimits", 0, 0, INT_MIN, INT_MAX, 1, 1, 0, 0, D(ServerCommandlimits), nullptr, 0, 0, 0, 0 },
    { "server.ctrlc.filecleanup", 0, 0, INT_MIN, INT_MAX, 1, 1, 0, 0, D(ServerCtrlcFilecleanup), nullptr, 0, 0, 0, 0 },
    { "server.extensions.allow.admin", 0, 0, INT_MIN, INT_MAX, 1, 1, 0, 0, D(ServerExtensionsAllowAdmin), nullptr, 0, 0, 0, 0 },
    { "server.extensions.allow.unsigned", 0, 0, INT_MIN, INT_MAX, 1, 1, 0, 0, D(ServerExtensionsAllowUnsigned), nullptr, 0, 0, 0, 0 },
    { "server.filecharset", 0, 0, INT_MIN, INT_MAX, 1, 1, 0, 0, D(ServerFilecharset), nullptr, 0, 0, 0, 0 },
    { "server.locks.archive", 0, 0, INT_MIN, INT_MAX, 1, 1, 0, 0, D(ServerLocksArchive), nullptr, 0, 0, 0, 0 },
    { "server.locks.sync", 0, 0, INT_MIN, INT_MAX, 1, 1, 0, 0, D(ServerLocksSync), nullptr, 0, 0, 0, 0 },
    { "server.locks.global", 0, 0, INT_MIN, INT_MAX, 1, 1, 0, 0, D(ServerLocksGlobal), nullptr, 0, 0, 0, 0 },
    { "server.allowfetch", 0, 0, INT_MIN, INT_MAX, 1, 1, 0, 0, D(ServerAllowfetch), nullptr, 0, 0, 0, 0 },
    { "server.allowpush", 0, 0, INT_MIN, INT_MAX, 1, 1, 0, 0, D(ServerAllowpush), nullptr, 0, 0, 0, 0 },
    { "server.allowremotelocking", 0, 0, INT_MIN, INT_MAX, 1, 1, 0, 0, D(ServerAllowremotelocking), nullptr, 0, 0, 0, 0 },
    { "server.allowrewrite", 0, 0, INT_MIN, INT_MAX, 1, 1, 0, 0, D(ServerAllowrewrite), nullptr, 0, 0, 0, 0 },
    { "server.global.client.views", 0, 0, INT_MIN, INT_MAX, 1, 1, 0, 0, D(ServerGlobalClientViews), nullptr, 0, 0, 0, 0 },
    { "server.oom_adj_score", 0, 0, INT_MIN, INT_MAX, 1, 1, 0, 0, D(ServerOomAdjScore), nullptr, 0, 0, 0, 0 },
    { "server.maxcommands", 0, 0, INT_MIN, INT_MAX, 1, 1, 0, 0, D(ServerMaxcommands), nullptr, 0, 0, 0, 0 },
    { "server.maxcommands.allow", 0, 0, INT_MIN, INT_MAX, 1, 1, 0, 0, D(ServerMaxcommandsAllow), nullptr, 0, 0, 0, 0 },
    { "filetype.bypasslock", 0, 0, INT_MIN, INT_MAX, 1, 1, 0, 0, D(FiletypeBypasslock), nullptr, 0, 0, 0, 0 },
    { "filetype.maxtextsize", 0, 0, INT_MIN, INT_MAX, 1, 1, 0, 0, D(FiletypeMaxtextsize), nullptr, 0, 0, 0, 0 },
    { "spec.hashbuckets", 0, 0, INT_MIN, INT_MAX, 1, 1, 0, 0, D(SpecHashbuckets), nullptr, 0, 0, 0, 0 },
    { "spec.custom", 0, 0, INT_MIN, INT_MAX, 1, 1, 0, 0, D(SpecCustom), nullptr, 0, 0, 0, 0 },
    { "streamview.dots.low", 0, 0, 0, 1, 1, 1, 0, 0, D(StreamviewDotsLow), nullptr, 0, 0, 0, 0 },
    { "streamview.sort.remap", 0, 0, INT_MIN, INT_MAX, 1, 1, 0, 0, D(StreamviewSortRemap), nullptr, 0, 0, 0, 0 },
    { "submit.collision.check", 0, 0, INT_MIN, INT_MAX, 1, 1, 0, 0, D(SubmitCollisionCheck), nullptr, 0, 0, 0, 0 },
    { "submit.forcenoretransfer", 0, 0, INT_MIN, INT_MAX, 1, 1, 0, 0, D(SubmitForcenoretransfer), nullptr, 0, 0, 0, 0 },
    { "submit.noretransfer", 0, 0, INT_MIN, INT_MAX, 1, 1, 0, 0, D(SubmitNoretransfer), nullptr, 0, 0, 0, 0 },
    { "submit.allowbgtransfer", 0, 0, INT_MIN, INT_MAX, 1, 1, 0, 0, D(SubmitAllowbgtransfer), nullptr, 0, 0, 0, 0 },
    { "submit.autobgtransfer", 0, 0, INT_MIN, INT_MAX, 1, 1, 0, 0, D(SubmitAutobgtransfer), nullptr, 0, 0, 0, 0 },
    { "submit.unlocklocked", 0, 0, INT_MIN, INT_MAX, 1, 1, 0, 0, D(SubmitUnlocklocked), nullptr, 0, 0, 0, 0 },
    { "submit.storagefields", 0, 0, INT_MIN, INT_MAX, 1, 1, 0, 0, D(SubmitStoragefields), nullptr, 0, 0, 0, 0 },
    { "trait.storagedepot.min", 0, 0, INT_MIN, INT_MAX, 1, 1, 0, 0, D(TraitStoragedepotMin), nullptr, 0, 0, 0, 0 },
    { "switch.stream.unrelated", 0, 0, INT_MIN, INT_MAX, 1, 1, 0, 0, D(SwitchStreamUnrelated), nullptr, 0, 0, 0, 0 },
    { "push.unlocklocked", 0, 0, INT_MIN, INT_MAX, 1, 1, 0, 0, D(PushUnlocklocked), nullptr, 0, 0, 0, 0 },
    { "sys.memory.poolfree", 0, 0, INT_MIN, INT_MAX, 1, 1, 0, 0, D(SysMemoryPoolfree), nullptr, 0, 0, 0, 0 },
    { "sys.memory.procfree", 0, 0, INT_MIN, INT_MAX, 1, 1, 0, 0, D(SysMemoryProcfree), nullptr, 0, 0, 0, 0 },
    { "sys.memory.poolgrowinc", 0, 0, INT_MIN, INT_MAX, 1, 1, 0, 0, D(SysMemoryPoolgrowinc), nullptr, 0, 0, 0, 0 },
    { "sys.memory.procgrowinc", 0, 0, INT_MIN, INT_MAX, 1, 1, 0, 0, D(SysMemoryProcgrowinc), nullptr, 0, 0, 0, 0 },
    { "sys.memory.subpools", 0, 0, INT_MIN, INT_MAX, 1, 1, 0, 0, D(SysMemorySubpools), nullptr, 0, 0, 0, 0 },
    { "sys.memory.limit", 0, 0, INT_MIN, INT_MAX, 1, 1, 0, 0, D(SysMemoryLimit), nullptr, 0, 0, 0, 0 },
    { "sys.memory.debug", 0, 0, INT_MIN, INT_MAX, 1, 1, 0, 0, D(SysMemoryDebug), nullptr, 0, 0, 0, 0 },
    { "cmd.memory.poolfree", 0, 0, INT_MIN, INT_MAX, 1, 1, 0, 0, D(CmdMemoryPoolfree), nullptr, 0, 0, 0, 0 },
    { "cmd.memory.procfree", 0, 0, INT_MIN, INT_MAX, 1, 1, 0, 0, D(CmdMemoryProcfree), nullptr, 0, 0, 0, 0 },
    { "cmd.memory.limit", 0, 0, INT_MIN, INT_MAX, 1, 1, 0, 0, D(CmdMemoryLimit), nullptr, 0, 0, 0, 0 },
    { "cmd.memory.flushpool", 0, 0, INT_MIN, INT_MAX, 1, 1, 0, 0, D(CmdMemoryFlushpool), nullptr, 0, 0, 0, 0 },
    { "cmd.memory.listpools", 0, 0, INT_MIN, INT_MAX, 1, 1, 0, 0, D(CmdMemoryListpools), nullptr, 0, 0, 0, 0 },
    { "cmd.memory.chkpt", 0, 0, INT_MIN, INT_MAX, 1, 1, 0, 0, D(CmdMemoryChkpt), nullptr, 0, 0, 0, 0 },
    { "sys.memory.mi.showerrors", 0, 0, INT_MIN, INT_MAX, 1, 1, 0, 0, D(SysMemoryMiShowerrors), nullptr, 0, 0, 0, 0 },
    { "sys.memory.mi.showstats", 0, 0, INT_MIN, INT_MAX, 1, 1, 0, 0, D(SysMemoryMiShowstats), nullptr, 0, 0, 0, 0 },
    { "sys.memory.mi.verbose", 0, 0, INT_MIN, INT_MAX, 1, 1, 0, 0, D(SysMemoryMiVerbose), nullptr, 0, 0, 0, 0 },
    { "sys.memory.mi.eagercommit", 0, 0, INT_MIN, INT_MAX, 1, 1, 0, 0, D(SysMemoryMiEagercommit), nullptr, 0, 0, 0, 0 },
    { "sys.memory.mi.arenaeagercommit", 0, 0, INT_MIN, INT_MAX, 1, 1, 0, 0, D(SysMemoryMiArenaeagercommit), nullptr, 0, 0, 0, 0 },
    { "sys.memory.mi.purgedecommits", 0, 0, INT_MIN, INT_MAX, 1, 1, 0, 0, D(SysMemoryMiPurgedecommits), nullptr, 0, 0, 0, 0 },
    { "sys.memory.mi.allowlargeospages", 0, 0, INT_MIN, INT_MAX, 1, 1, 0, 0, D(SysMemoryMiAllowlargeospages), nullptr, 0, 0, 0, 0 },
    { "sys.memory.mi.reservehugeospages", 0, 0, INT_MIN, INT_MAX, 1, 1, 0, 0, D(SysMemoryMiReservehugeospages), nullptr, 0, 0, 0, 0 },
    { "sys.memory.mi.reservehugeospagesat", 0, 0, INT_MIN, INT_MAX, 1, 1, 0, 0, D(SysMemoryMiReservehugeospagesat), nullptr, 0, 0, 0, 0 },
    { "sys.memory.mi.reserveosmemory", 0, 0, INT_MIN, INT_MAX, 1, 1, 0, 0, D(SysMemoryMiReserveosmemory), nullptr, 0, 0, 0, 0 },
    { "sys.memory.mi.deprecatedsegmentcache", 0, 0, INT_MIN, INT_MAX, 1, 1, 0, 0, D(SysMemoryMiDeprecatedsegmentcache), nullptr, 0, 0, 0, 0 },
    { "sys.memory.mi.deprecatedpagereset", 0, 0, INT_MIN, INT_MAX, 1, 1, 0, 0, D(SysMemoryMiDeprecatedpagereset), nullptr, 0, 0, 0, 0 },
    { "sys.memory.mi.abandonedpagepurge", 0, 0, INT_MIN, INT_MAX, 1, 1, 0, 0, D(SysMemoryMiAbandonedpagepurge), nullptr, 0, 0, 0, 0 },
    { "sys.memory.mi.deprecatedsegmentreset", 0, 0, INT_MIN, INT_MAX, 1, 1, 0, 0, D(SysMemoryMiDeprecatedsegmentreset), nullptr, 0, 0, 0, 0 },
    { "sys.memory.mi.eagercommitdelay", 0, 0, INT_MIN, INT_MAX, 1, 1, 0, 0, D(SysMemoryMiEagercommitdelay), nullptr, 0, 0, 0, 0 },
    { "sys.memory.mi.purgedelay", 0, 0, INT_MIN, INT_MAX, 1, 1, 0, 0, D(SysMemoryMiPurgedelay), nullptr, 0, 0, 0, 0 },
    { "sys.memory.mi.usenumanodes", 0, 0, INT_MIN, INT_MAX, 1, 1, 0, 0, D(SysMemoryMiUsenumanodes), nullptr, 0, 0, 0, 0 },
    { "sys.memory.mi.limitosalloc", 0, 0, INT_MIN, INT_MAX, 1, 1, 0, 0, D(SysMemoryMiLimitosalloc), nullptr, 0, 0, 0, 0 },
    { "sys.memory.mi.ostag", 0, 0, INT_MIN, INT_MAX, 1, 1, 0, 0, D(SysMemoryMiOstag), nullptr, 0, 0, 0, 0 },
    { "sys.memory.mi.maxerrors", 0, 0, INT_MIN, INT_MAX, 1, 1, 0, 0, D(SysMemoryMiMaxerrors), nullptr, 0, 0, 0, 0 },
    { "sys.memory.mi.maxwarnings", 0, 0, INT_MIN, INT_MAX, 1, 1, 0, 0, D(SysMemoryMiMaxwarnings), nullptr, 0, 0, 0, 0 },
    { "sys.memory.mi.maxsegmentreclaim", 0, 0, INT_MIN, INT_MAX, 1, 1, 0, 0, D(SysMemoryMiMaxsegmentreclaim), nullptr, 0, 0, 0, 0 },
    { "sys.memory.mi.destroyonexit", 0, 0, INT_MIN, INT_MAX, 1, 1, 0, 0, D(SysMemoryMiDestroyonexit), nullptr, 0, 0, 0, 0 },
    { "sys.memory.mi.arenareserve", 0, 0, INT_MIN, INT_MAX, 1, 1, 0, 0, D(SysMemoryMiArenareserve), nullptr, 0, 0, 0, 0 },
    { "sys.memory.mi.arenapurgemult", 0, 0, INT_MIN, INT_MAX, 1, 1, 0, 0, D(SysMemoryMiArenapurgemult), nullptr, 0, 0, 0, 0 },
    { "sys.memory.mi.purgeextenddelay", 0, 0, INT_MIN, INT_MAX, 1, 1, 0, 0, D(SysMemoryMiPurgeextenddelay), nullptr, 0, 0, 0, 0 },
    { "sys.memory.stacksize", 0, 0, INT_MIN, INT_MAX, 1, 1, 0, 0, D(SysMemoryStacksize), nullptr, 0, 0, 0, 0 },
    { "sys.pressure.max.pause.time", 0, 0, INT_MIN, INT_MAX, 1, 1, 0, 0, D(SysPressureMaxPauseTime), nullptr, 0, 0, 0, 0 },
    { "sys.pressure.max.paused", 0, 0, INT_MIN, INT_MAX, 1, 1, 0, 0, D(SysPressureMaxPaused), nullptr, 0, 0, 0, 0 },
    { "sys.pressure.mem.high", 0, 0, INT_MIN, INT_MAX, 1, 1, 0, 0, D(SysPressureMemHigh), nullptr, 0, 0, 0, 0 },
    { "sys.pressure.mem.high.duration", 0, 0, INT_MIN, INT_MAX, 1, 1, 0, 0, D(SysPressureMemHighDuration), nullptr, 0, 0, 0, 0 },
    { "sys.pressure.mem.medium", 0, 0, INT_MIN, INT_MAX, 1, 1, 0, 0, D(SysPressureMemMedium), nullptr, 0, 0, 0, 0 },
    { "sys.pressure.mem.medium.duration", 0, 0, INT_MIN, INT_MAX, 1, 1, 0, 0, D(SysPressureMemMediumDuration), nullptr, 0, 0, 0, 0 },
    { "sys.pressure.os.cpu.high", 0, 0, INT_MIN, INT_MAX, 1, 1, 0, 0, D(SysPressureOsCpuHigh), nullptr, 0, 0, 0, 0 },
    { "sys.pressure.os.cpu.high.duration", 0, 0, INT_MIN, INT_MAX, 1, 1, 0, 0, D(SysPressureOsCpuHighDuration), nullptr, 0, 0, 0, 0 },
    { "sys.pressure.os.mem.high", 0, 0, INT_MIN, INT_MAX, 1, 1, 0, 0, D(SysPressureOsMemHigh), nullptr, 0, 0, 0, 0 },
    { "sys.pressure.os.mem.high.duration", 0, 0, INT_MIN, INT_MAX, 1, 1, 0, 0, D(SysPressureOsMemHighDuration), nullptr, 0, 0, 0, 0 },
    { "sys.pressure.os.mem.medium", 0, 0, INT_MIN, INT_MAX, 1, 1, 0, 0, D(SysPressureOsMemMedium), nullptr, 0, 0, 0, 0 },
    { "sys.pressure.os.mem.medium.duration", 0, 0, INT_MIN, INT_MAX, 1, 1, 0, 0, D(SysPressureOsMemMediumDuration), nullptr, 0, 0, 0, 0 },
    { "sys.rename.max", 0, 0, INT_MIN, INT_MAX, 1, 1, 0, 0, D(SysRenameMax), nullptr, 0, 0, 0, 0 },
    { "sys.rename.wait", 0, 0, INT_MIN, INT_MAX, 1, 1, 0, 0, D(SysRenameWait), nullptr, 0, 0, 0, 0 },
    { "sys.threading.groups", 0, 0, INT_MIN, INT_MAX, 1, 1, 0, 0, D(SysThreadingGroups), nullptr, 0, 0, 0, 0 },
    { "sys.types.allow64", 0, 0, INT_MIN, INT_MAX, 1, 1, 0, 0, D(SysTypesAllow64), nullptr, 0, 0, 0, 0 },
    { "sys.types.text.storage.behavior", 0, 0, INT_MIN, INT_MAX, 1, 1, 0, 0, D(SysTypesTextStorageBehavior), nullptr, 0, 0, 0, 0 },
    { "rpl.forward.all", 0, 0, INT_MIN, INT_MAX, 1, 1, 0, 0, D(RplForwardAll), nullptr, 0, 0, 0, 0 },
    { "rpl.forward.login", 0, 0, INT_MIN, INT_MAX, 1, 1, 0, 0, D(RplForwardLogin), nullptr, 0, 0, 0, 0 },
    { "rpl.pull.position", 0, 0, INT_MIN, INT_MAX, 1, 1, 0, 0, D(RplPullPosition), nullptr, 0, 0, 0, 0 },
    { "rpl.pull.reload", 0, 0, INT_MIN, INT_MAX, 1, 1, 0, 0, D(RplPullReload), nullptr, 0, 0, 0, 0 },
    { "ssl.secondary.suite", 0, 0, 0, 1, 1, 1, 0, 0, D(SslSecondarySuite), nullptr, 0, 0, 0, 0 },
    { "ssl.client.timeout", 0, 30, 1, INT_MAX, 1, 1, 30, 0, D(SslClientTimeout), nullptr, 0, 0, 0, 0 },
    { "ssl.client.tls.version.min", 0, 12, 10, 13, 1, 1, 12, 0, D(SslClientTlsVersionMin), nullptr, 0, 0, 0, 0 },
    { "ssl.client.tls.version.max", 0, 13, 10, 13, 1, 1, 13, 0, D(SslClientTlsVersionMax), nullptr, 0, 0, 0, 0 },
    { "ssl.client.trust.name", 0, 1, 0, 2, 1, 1, 1, 0, D(SslClientTrustName), nullptr, 0, 0, 0, 0 },
    { "ssl.client.cert.validate", 0, 1, 0, 2, 1, 1, 1, 0, D(SslClientCertValidate), nullptr, 0, 0, 0, 0 },
    { "ssl.tls.version.min", 0, 12, 10, 13, 1, 1, 12, 0, D(SslTlsVersionMin), nullptr, 0, 0, 0, 0 },
    { "ssl.tls.version.max", 0, 12, 10, 13, 1, 1, 12, 0, D(SslTlsVersionMax), nullptr, 0, 0, 0, 0 },
    { "ssl.enable.etm", 0, 1, 0, 1, 1, 1, 1, 0, D(SslEnableEtm), nullptr, 0, 0, 0, 0 },
    { "ssl.handshake.blocking", 0, 0, 0, 1, 1, 1, 0, 0, D(SslHandshakeBlocking), nullptr, 0, 0, 0, 0 },
    { "triggers.io", 0, 0, INT_MIN, INT_MAX, 1, 1, 0, 0, D(TriggersIo), nullptr, 0, 0, 0, 0 },
    { "istat.mimic.ichanges", 0, 0, INT_MIN, INT_MAX, 1, 1, 0, 0, D(IstatMimicIchanges), nullptr, 0, 0, 0, 0 },
    { "info.z9auth.usercheck", 0, 0, INT_MIN, INT_MAX, 1, 1, 0, 0, D(InfoZ9authUsercheck), nullptr, 0, 0, 0, 0 },
    { "auth.autologinprompt", 0, 0, INT_MIN, INT_MAX, 1, 1, 0, 0, D(AuthAutologinprompt), nullptr, 0, 0, 0, 0 },
    { "rpl.submit.nocopy", 0, 0, INT_MIN, INT_MAX, 1, 1, 0, 0, D(RplSubmitNocopy), nullptr, 0, 0, 0, 0 },
    { "auth.2fa.persist", 0, 0, INT_MIN, INT_MAX, 1, 1, 0, 0, D(Auth2faPersist), nullptr, 0, 0, 0, 0 },
    { "auth.tickets.nounlocked", 0, 0, INT_MIN, INT_MAX, 1, 1, 0, 0, D(AuthTicketsNounlocked), nullptr, 0, 0, 0, 0 },
    { "auth.sso.allow.passwd", 0, 0, INT_MIN, INT_MAX, 1, 1, 0, 0, D(AuthSsoAllowPasswd), nullptr, 0, 0, 0, 0 },
    { "auth.sso.nonldap", 0, 0, INT_MIN, INT_MAX, 1, 1, 0, 0, D(AuthSsoNonldap), nullptr, 0, 0, 0, 0 },
    { "zlib.compression.level", 0, -1, -1, 9, 1, 1, -1, 0, D(ZlibCompressionLevel), nullptr, 0, 0, 0, 0 },
    { "zlib.disable.optim", 0, 0, INT_MIN, INT_MAX, 1, 1, 0, 0, D(ZlibDisableOptim), nullptr, 0, 0, 0, 0 },
    { nullptr, 0, 0, 0, 0, 1, 1, 0, 0, nullptr, nullptr, 0, 0, 0, 0 },
};

Z9Tunable::stunable Z9Tunable::slist[] = {
    { "lbr.scan.ignore_pattern", 0, nullptr, nullptr, 0, D(LbrScanIgnorePattern), nullptr, 0, 0, 0, 0, nullptr },
    { "security.digest", 0, "sha256", nullptr, 0, D(SecurityDigest), nullptr, 0, 0, 0, 0, "sha256,sha224,sha384,sha512,sha512_224,sha512_256,sha3_224,sha3_256,sha3_384,sha3_512,blake3,md5,sha1" },
    { "ssl.client.ca.path", 0, nullptr, nullptr, 0, D(SslClientCaPath), nullptr, 0, 0, 0, 0, nullptr },
    { "ssl.client.cipher.list", 0, nullptr, nullptr, 0, D(SslClientCipherList), nullptr, 0, 0, 0, 0, nullptr },
    { "ssl.client.cipher.suites", 0, nullptr, nullptr, 0, D(SslClientCipherSuites), nullptr, 0, 0, 0, 0, nullptr },
    { "ssl.cipher.list", 0, nullptr, nullptr, 0, D(SslCipherList), nullptr, 0, 0, 0, 0, nullptr },
    { "ssl.cipher.suites", 0, nullptr, nullptr, 0, D(SslCipherSuites), nullptr, 0, 0, 0, 0, nullptr },
    { "ssl.keylog.file", 0, nullptr, nullptr, 0, D(SslKeylogFile), nullptr, 0, 0, 0, 0, nullptr },
    { "s3.error.retry", 0, nullptr, nullptr, 0, D(S3ErrorRetry), nullptr, 0, 0, 0, 0, nullptr },
    { "s3.credentialerror.retry", 0, nullptr, nullptr, 0, D(S3CredentialerrorRetry), nullptr, 0, 0, 0, 0, nullptr },
    { nullptr, 0, nullptr, nullptr, 0, nullptr, nullptr, 0, 0, 0, 0, nullptr },
};
// clang-format on

#undef D

constinit thread_local int z9debugOverride[DT_LAST] = {
    -1,
    -1,
    -1,
    -1,
    -1,
    -1,
    -1,
    -1,
    -1,
    -1,
    -1,
    -1,
    -1,
    -1,
    -1,
    -1,
    -1,
    -1,
    -1,
    -1,
    -1,
    -1,
    -1,
    -1,
    -1,
    -1,
    -1,
    -1,
    -1,
    -1,
    -1,
    -1,
    -1,
    -1,
    -1,
    -1,
    -1,
    -1,
    -1,
    -1,
    -1,
    -1,
    -1,
    -1,
    -1,
    -1,
    -1,
};

static_assert(sizeof(Z9Tunable::list) / sizeof(Z9Tunable::list[0]) == Z9TUNE_LAST + 1);
static_assert(
    sizeof(Z9Tunable::slist) / sizeof(Z9Tunable::slist[0]) == Z9TUNE_LAST_STR - Z9TUNE_LAST);

namespace {

constexpr int kStringCount = Z9TUNE_LAST_STR - Z9TUNE_LAST - 1;

// Magnitudes are kept in 64 bits and capped here while they are built, so
// that no suffix or long digit run can wrap; the row's limits then apply.
constexpr long long kCap = 1LL << 40;

long long Cap(long long v) { return v > kCap ? kCap : v < -kCap ? -kCap : v; }

// Sign, digits, then "k" and/or "m" (any case) scaled by the row's k.
long long ParseValue(const char* p, const char* end, int k)
{
    bool neg = false;
    if (p < end && *p == '-') {
        neg = true;
        ++p;
    }
    long long v = 0;
    while (p < end && *p >= '0' && *p <= '9') {
        v = Cap(v * 10 + (*p - '0'));
        ++p;
    }
    if (neg)
        v = -v;
    if (p < end && (*p == 'k' || *p == 'K')) {
        v = Cap(v * k);
        ++p;
    }
    if (p < end && (*p == 'm' || *p == 'M')) {
        v = Cap(Cap(v * k) * k);
        ++p;
    }
    return v;
}

// Clamps to the row's limits and rounds up to its modulus; a rounding that
// would leave 32 bits stops at the limit instead of wrapping.
int Bound(const Z9Tunable::tunable& row, long long v)
{
    if (v < row.minVal)
        v = row.minVal;
    if (v > row.maxVal)
        v = row.maxVal;
    long long mod = row.modVal > 0 ? row.modVal : 1;
    if (mod > 1) {
        long long r = (v + mod - 1) & -mod;
        v = r > INT_MAX ? row.maxVal : r;
    }
    return static_cast<int>(v);
}

int FindInt(const char* name, size_t len)
{
    for (int i = 0; i < Z9TUNE_LAST; ++i)
        if (!strncmp(Z9Tunable::list[i].name, name, len) && !Z9Tunable::list[i].name[len])
            return i;
    return -1;
}

int FindStr(const char* name, size_t len)
{
    for (int i = 0; i < kStringCount; ++i)
        if (!strncmp(Z9Tunable::slist[i].name, name, len) && !Z9Tunable::slist[i].name[len])
            return i;
    return -1;
}

void SetString(Z9Tunable::stunable& row, const char* value, size_t len)
{
    char* copy = static_cast<char*>(malloc(len + 1));
    memcpy(copy, value, len);
    copy[len] = 0;
    free(row.value);
    row.value = copy;
    row.isSet = 1;
}

// Splits a list at commas and hands each named item to apply(name, nameLen,
// value, valueEnd); value is null for a bare name.
template <typename F> void ForEachItem(const char* list, F apply)
{
    if (!list)
        return;
    const char* p = list;
    for (;;) {
        const char* end = strchr(p, ',');
        if (!end)
            end = p + strlen(p);
        const char* eq = static_cast<const char*>(memchr(p, '=', end - p));
        const char* nameEnd = eq ? eq : end;
        if (nameEnd > p)
            apply(p, static_cast<size_t>(nameEnd - p), eq ? eq + 1 : nullptr, end);
        if (!*end)
            break;
        p = end + 1;
    }
}

} // namespace

int Z9Tunable::IsKnown(const char* name)
{
    if (!name)
        return 0;
    size_t len = strlen(name);
    if (FindInt(name, len) >= 0)
        return 1;
    if (FindStr(name, len) >= 0)
        return 2;
    return 0;
}

int Z9Tunable::GetIndex(const char* name)
{
    if (!name)
        return -1;
    size_t len = strlen(name);
    int i = FindInt(name, len);
    if (i >= 0)
        return i;
    i = FindStr(name, len);
    return i >= 0 ? Z9TUNE_LAST + 1 + i : -1;
}

const char* Z9Tunable::GetName(int t)
{
    if (t >= 0 && t < Z9TUNE_LAST)
        return list[t].name;
    if (t > Z9TUNE_LAST && t < Z9TUNE_LAST_STR)
        return slist[t - Z9TUNE_LAST - 1].name;
    return nullptr;
}

bool Z9Tunable::IsStringTunable(const char* name)
{
    return name && FindStr(name, strlen(name)) >= 0;
}

Z9Tunable::tunable* Z9Tunable::GetTunable(int t)
{
    return t >= 0 && t < Z9TUNE_LAST ? &list[t] : nullptr;
}

Z9Tunable::stunable* Z9Tunable::GetStringTunable(int i)
{
    return i >= 0 && i < kStringCount ? &slist[i] : nullptr;
}

int Z9Tunable::IsSet(int t)
{
    if (t >= 0 && t < Z9TUNE_LAST)
        return list[t].isSet;
    if (t > Z9TUNE_LAST && t < Z9TUNE_LAST_STR)
        return slist[t - Z9TUNE_LAST - 1].isSet;
    return 0;
}

int Z9Tunable::IsSet(const char* name)
{
    int t = GetIndex(name);
    if (t < 0)
        return 0;
    if (t < DT_LAST && z9debugOverride[t] != -1)
        return 1;
    return IsSet(t);
}

int Z9Tunable::IsSensitive(int t)
{
    if (t >= 0 && t < Z9TUNE_LAST)
        return list[t].sensitive;
    if (t > Z9TUNE_LAST && t < Z9TUNE_LAST_STR)
        return slist[t - Z9TUNE_LAST - 1].sensitive;
    return 0;
}

int Z9Tunable::GetLevel(const char* name)
{
    int t = GetIndex(name);
    if (t < 0 || t >= Z9TUNE_LAST)
        return 0;
    if (t < DT_LAST && z9debugOverride[t] != -1)
        return z9debugOverride[t];
    return list[t].value;
}

const char* Z9Tunable::GetString(int t)
{
    if (t <= Z9TUNE_LAST || t >= Z9TUNE_LAST_STR)
        return "";
    const stunable& row = slist[t - Z9TUNE_LAST - 1];
    if (row.isSet && row.value)
        return row.value;
    return row.def ? row.def : "";
}

const char* Z9Tunable::GetString(const char* name) { return GetString(GetIndex(name)); }

void Z9Tunable::Set(const char* items)
{
    bool any = false;
    ForEachItem(items, [&](const char* name, size_t len, const char* value, const char* end) {
        int i = FindInt(name, len);
        if (i >= 0) {
            tunable& row = list[i];
            int v = Bound(row, value ? ParseValue(value, end, row.k) : 0);
            if (!row.isSet)
                row.original = row.value;
            row.value = v;
            row.isSet = 1;
            any = true;
            return;
        }
        i = FindStr(name, len);
        if (i >= 0) {
            SetString(slist[i], value ? value : "", value ? static_cast<size_t>(end - value) : 0);
            any = true;
        }
    });
    if (any)
        Unbuffer();
}

void Z9Tunable::Set(const char* name, const char* value)
{
    if (!name)
        return;
    int i = FindStr(name, strlen(name));
    if (i < 0)
        return;
    if (!value)
        value = "";
    SetString(slist[i], value, strlen(value));
    Unbuffer();
}

void Z9Tunable::SetTLocal(const char* items)
{
    bool any = false;
    ForEachItem(items, [&](const char* name, size_t len, const char* value, const char* end) {
        int i = FindInt(name, len);
        if (i < 0 || i >= DT_LAST)
            return;
        z9debugOverride[i] = Bound(list[i], value ? ParseValue(value, end, list[i].k) : 0);
        any = true;
    });
    if (any)
        Unbuffer();
}

void Z9Tunable::SetActive(int t, int v)
{
    if (t >= 0 && t < Z9TUNE_LAST)
        list[t].value = v;
}

void Z9Tunable::Unset(const char* name)
{
    int t = GetIndex(name);
    if (t < 0)
        return;
    if (t < Z9TUNE_LAST) {
        tunable& row = list[t];
        if (row.isSet) {
            row.isSet = 0;
            row.value = row.original;
        }
        return;
    }
    stunable& row = slist[t - Z9TUNE_LAST - 1];
    if (row.isSet) {
        row.isSet = 0;
        free(row.value);
        row.value = nullptr;
    }
}

void Z9Tunable::UnsetAll()
{
    for (int i = 0; i < Z9TUNE_LAST; ++i)
        Unset(list[i].name);
    for (int i = 0; i < kStringCount; ++i)
        Unset(slist[i].name);
}

bool Z9Tunable::IsValid(const char* name, const char* value, Error* e)
{
    int t = GetIndex(name);
    if (t < 0) {
        e->Set(MsgSupp::UnknownTunable) << name;
        return false;
    }
    if (t > Z9TUNE_LAST)
        return true;
    const tunable& row = list[t];
    long long v = value ? ParseValue(value, value + strlen(value), row.k) : 0;
    if (v < row.minVal) {
        e->Set(MsgSupp::TunableValueTooLow) << name << row.minVal;
        return false;
    }
    if (v > row.maxVal) {
        e->Set(MsgSupp::TunableValueTooHigh) << name << row.maxVal;
        return false;
    }
    return true;
}

bool Z9Tunable::IsNumeric(const char* text)
{
    if (!text)
        return false;
    const char* p = text;
    if (*p == '-')
        ++p;
    if (*p < '0' || *p > '9')
        return false;
    long long v = 0;
    while (*p >= '0' && *p <= '9') {
        v = v * 10 + (*p++ - '0');
        if (v > INT_MAX)
            return false;
    }
    if (!*p)
        return true;
    if (p[1])
        return false;
    if (*p == 'k' || *p == 'K')
        return v <= 2097150;
    if (*p == 'm' || *p == 'M')
        return v <= 2047;
    return false;
}

void Z9Tunable::Unbuffer()
{
    fflush(stdout);
    setvbuf(stdout, nullptr, _IONBF, 0);
}
