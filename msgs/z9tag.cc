#include "msgs/z9tag.h"

// Protocol levels.
const char Z9Tag::l_altSync[] = "1";
const char Z9Tag::l_proxy[] = "14";
const char Z9Tag::l_server2[] = "63";
const char Z9Tag::l_server[] = "3";
const char Z9Tag::l_xfiles[] = "7";
const char Z9Tag::l_client[] = "101";

// Functions of the RPC layer itself.
const char Z9Tag::p_release2[] = "release2";
const char Z9Tag::p_release[] = "release";
const char Z9Tag::p_protocol[] = "protocol";
const char Z9Tag::p_funcHandler[] = "funcHandler";
const char Z9Tag::p_flush2[] = "flush2";
const char Z9Tag::p_flush1[] = "flush1";
const char Z9Tag::p_errorHandler[] = "errorHandler";
const char Z9Tag::p_echo[] = "echo";
const char Z9Tag::p_compress2[] = "compress2";
const char Z9Tag::p_compress1[] = "compress1";

// Server-to-client functions.
const char Z9Tag::c_WriteVarPartial[] = "client-WriteVarPartial";
const char Z9Tag::c_WriteMerge[] = "client-WriteMerge";
const char Z9Tag::c_WriteMatch[] = "client-WriteMatch";
const char Z9Tag::c_ChunkMap[] = "client-ChunkMap";
const char Z9Tag::c_WriteFileChunks[] = "client-WriteFileChunks";
const char Z9Tag::c_WriteFile[] = "client-WriteFile";
const char Z9Tag::c_WriteDiff[] = "client-WriteDiff";
const char Z9Tag::c_SSO[] = "client-SSO";
const char Z9Tag::c_SetPassword[] = "client-SetPassword";
const char Z9Tag::c_SendFile[] = "client-SendFile";
const char Z9Tag::c_ScanDir[] = "client-ScanDir";
const char Z9Tag::c_ExactMatch[] = "client-ExactMatch";
const char Z9Tag::c_ReceiveFiles[] = "client-ReceiveFiles";
const char Z9Tag::c_ReconcileFlush[] = "client-ReconcileFlush";
const char Z9Tag::c_ReconcileAdd[] = "client-ReconcileAdd";
const char Z9Tag::c_MoveFile[] = "client-MoveFile";
const char Z9Tag::c_Prompt[] = "client-Prompt";
const char Z9Tag::c_Progress[] = "client-Progress";
const char Z9Tag::c_Ping[] = "client-Ping";
const char Z9Tag::c_OutputText[] = "client-OutputText";
const char Z9Tag::c_OutputInfo[] = "client-OutputInfo";
const char Z9Tag::c_OutputError[] = "client-OutputError";
const char Z9Tag::c_OutputData[] = "client-OutputData";
const char Z9Tag::c_OutputBinary[] = "client-OutputBinary";
const char Z9Tag::c_OpenUrl[] = "client-OpenUrl";
const char Z9Tag::c_OpenMerge3[] = "client-OpenMerge3";
const char Z9Tag::c_OpenMerge2[] = "client-OpenMerge2";
const char Z9Tag::c_OpenMatch[] = "client-OpenMatch";
const char Z9Tag::c_OpenFile[] = "client-OpenFile";
const char Z9Tag::c_OpenDiff[] = "client-OpenDiff";
const char Z9Tag::c_Message[] = "client-Message";
const char Z9Tag::c_InputData[] = "client-InputData";
const char Z9Tag::c_HandleError[] = "client-HandleError";
const char Z9Tag::c_FstatPartial[] = "client-FstatPartial";
const char Z9Tag::c_FstatInfo[] = "client-FstatInfo";
const char Z9Tag::c_ErrorPause[] = "client-ErrorPause";
const char Z9Tag::c_EditData[] = "client-EditData";
const char Z9Tag::c_DeleteFile[] = "client-DeleteFile";
const char Z9Tag::c_Crypto[] = "client-Crypto";
const char Z9Tag::c_ConvertFile[] = "client-ConvertFile";
const char Z9Tag::c_CloseMerge[] = "client-CloseMerge";
const char Z9Tag::c_CloseMatch[] = "client-CloseMatch";
const char Z9Tag::c_CloseFile[] = "client-CloseFile";
const char Z9Tag::c_CloseDiff[] = "client-CloseDiff";
const char Z9Tag::c_ChmodFile[] = "client-ChmodFile";
const char Z9Tag::c_ReconcileEdit[] = "client-ReconcileEdit";
const char Z9Tag::c_CheckFile[] = "client-CheckFile";
const char Z9Tag::c_AltSync[] = "client-AltSync";
const char Z9Tag::c_ActionResolve[] = "client-ActionResolve";
const char Z9Tag::c_AckMatch[] = "client-AckMatch";
const char Z9Tag::c_Ack[] = "client-Ack";

// User commands, sent as "user-" and the name.
const char Z9Tag::u_zip[] = "zip";
const char Z9Tag::u_where[] = "where";
const char Z9Tag::u_verify[] = "verify";
const char Z9Tag::u_users[] = "users";
const char Z9Tag::u_user[] = "user";
const char Z9Tag::u_unzip[] = "unzip";
const char Z9Tag::u_unsubmit[] = "unsubmit";
const char Z9Tag::u_unshelve[] = "unshelve";
const char Z9Tag::u_unlock[] = "unlock";
const char Z9Tag::u_undo[] = "undo";
const char Z9Tag::u_typemap[] = "typemap";
const char Z9Tag::u_triggers[] = "triggers";
const char Z9Tag::u_sync[] = "sync";
const char Z9Tag::u_switch[] = "switch";
const char Z9Tag::u_submit[] = "submit";
const char Z9Tag::u_streams[] = "streams";
const char Z9Tag::u_stream[] = "stream";
const char Z9Tag::u_set[] = "set";
const char Z9Tag::u_reviews[] = "reviews";
const char Z9Tag::u_review[] = "review";
const char Z9Tag::u_revert[] = "revert";
const char Z9Tag::u_resubmit[] = "resubmit";
const char Z9Tag::u_resolved[] = "resolved";
const char Z9Tag::u_resolve[] = "resolve";
const char Z9Tag::u_reopen[] = "reopen";
const char Z9Tag::u_rename[] = "rename";
const char Z9Tag::u_remotes[] = "remotes";
const char Z9Tag::u_remote[] = "remote";
const char Z9Tag::u_reconcile[] = "reconcile";
const char Z9Tag::u_push[] = "push";
const char Z9Tag::u_protect[] = "protect";
const char Z9Tag::u_print[] = "print";
const char Z9Tag::u_passwd[] = "passwd";
const char Z9Tag::u_opened[] = "opened";
const char Z9Tag::u_obliterate[] = "obliterate";
const char Z9Tag::u_merge[] = "merge";
const char Z9Tag::u_lock[] = "lock";
const char Z9Tag::u_labelsync[] = "labelsync";
const char Z9Tag::u_labels[] = "labels";
const char Z9Tag::u_label[] = "label";
const char Z9Tag::u_jobspec[] = "jobspec";
const char Z9Tag::u_jobs[] = "jobs";
const char Z9Tag::u_job[] = "job";
const char Z9Tag::u_interchanges[] = "interchanges";
const char Z9Tag::u_integrated[] = "integrated";
const char Z9Tag::u_integrate[] = "integrate";
const char Z9Tag::u_info[] = "info";
const char Z9Tag::u_help[] = "help";
const char Z9Tag::u_have[] = "have";
const char Z9Tag::u_groups[] = "groups";
const char Z9Tag::u_group[] = "group";
const char Z9Tag::u_fstat[] = "fstat";
const char Z9Tag::u_flush[] = "flush";
const char Z9Tag::u_fixes[] = "fixes";
const char Z9Tag::u_fix[] = "fix";
const char Z9Tag::u_files[] = "files";
const char Z9Tag::u_filelog[] = "filelog";
const char Z9Tag::u_fetch[] = "fetch";
const char Z9Tag::u_failover[] = "failover";
const char Z9Tag::u_edit[] = "edit";
const char Z9Tag::u_dirs[] = "dirs";
const char Z9Tag::u_diff2[] = "diff2";
const char Z9Tag::u_diff[] = "diff";
const char Z9Tag::u_describe[] = "describe";
const char Z9Tag::u_depots[] = "depots";
const char Z9Tag::u_depot[] = "depot";
const char Z9Tag::u_delete[] = "delete";
const char Z9Tag::u_counters[] = "counters";
const char Z9Tag::u_counter[] = "counter";
const char Z9Tag::u_copy[] = "copy";
const char Z9Tag::u_clients[] = "clients";
const char Z9Tag::u_client[] = "client";
const char Z9Tag::u_changes[] = "changes";
const char Z9Tag::u_change[] = "change";
const char Z9Tag::u_branches[] = "branches";
const char Z9Tag::u_branch[] = "branch";
const char Z9Tag::u_admin[] = "admin";
const char Z9Tag::u_add[] = "add";

// Server and cluster variables.
const char Z9Tag::z_brokercfg[] = "brokercfg";
const char Z9Tag::z_zkconnecttime[] = "zkconnecttime";
const char Z9Tag::z_zkhostport[] = "zkhostport";
const char Z9Tag::z_serverid[] = "serverid";
const char Z9Tag::z_pid[] = "pid";
const char Z9Tag::z_z9target[] = "z9target";
const char Z9Tag::z_z9port[] = "z9port";
const char Z9Tag::z_jnloffst[] = "journaloffset";
const char Z9Tag::z_jnlnum[] = "journalnumber";
const char Z9Tag::z_genNum[] = "generationNum";
const char Z9Tag::z_clusterrole[] = "clusterrole";
const char Z9Tag::z_clusterid[] = "clusterid";

// Variables.
const char Z9Tag::v_zksEntity[] = "zksEntity";
const char Z9Tag::v_yourDepotRec[] = "yourDepotRec";
const char Z9Tag::v_workGRec[] = "workGRec";
const char Z9Tag::v_workRec2[] = "workRec2";
const char Z9Tag::v_workRec[] = "workRec";
const char Z9Tag::v_writable[] = "writable";
const char Z9Tag::v_value[] = "value";
const char Z9Tag::v_unloadInterval[] = "unloadInterval";
const char Z9Tag::v_output[] = "output";
const char Z9Tag::v_tzoffset[] = "tzoffset";
const char Z9Tag::v_traitCount[] = "traitCount";
const char Z9Tag::v_tableVersion[] = "tableVersion";
const char Z9Tag::v_table[] = "table";
const char Z9Tag::v_statusCode[] = "statusCode";
const char Z9Tag::v_state[] = "state";
const char Z9Tag::v_streamFile[] = "streamFile";
const char Z9Tag::v_streamDir[] = "streamDir";
const char Z9Tag::v_shelvedStream[] = "shelvedStream";
const char Z9Tag::v_shelveFile[] = "shelveFile";
const char Z9Tag::v_shelved[] = "shelved";
const char Z9Tag::v_setViews[] = "setViews";
const char Z9Tag::v_save[] = "save";
const char Z9Tag::v_role[] = "role";
const char Z9Tag::v_rplHasRevType[] = "rplHasRevType";
const char Z9Tag::v_rplHasRevLbrRev[] = "rplHasRevLbrRev";
const char Z9Tag::v_rplHasRevLbrFile[] = "rplHasRevLbrFile";
const char Z9Tag::v_rplHasRevDigest[] = "rplHasRevDigest";
const char Z9Tag::v_rplHasRev[] = "rplHasRev";
const char Z9Tag::v_rplDeltaTransferWrite[] = "rplDeltaTransferWrite";
const char Z9Tag::v_rplDeltaTransferMap[] = "rplDeltaTransferMap";
const char Z9Tag::v_rplDeltaTransferCopy[] = "rplDeltaTransferCopy";
const char Z9Tag::v_rplDeltaTransfer[] = "rplDeltaTransfer";
const char Z9Tag::v_revgver[] = "revgver";
const char Z9Tag::v_revver[] = "revver";
const char Z9Tag::v_revtime[] = "revtime";
const char Z9Tag::v_revGRec[] = "revGRec";
const char Z9Tag::v_revRec[] = "revRec";
const char Z9Tag::v_revertUnchanged[] = "revertUnchanged";
const char Z9Tag::v_reopen[] = "reopen";
const char Z9Tag::v_replace[] = "replace";
const char Z9Tag::v_remoteFetch[] = "remoteFetch";
const char Z9Tag::v_readonly[] = "readonly";
const char Z9Tag::v_quiet[] = "quiet";
const char Z9Tag::v_propigate[] = "propigate";
const char Z9Tag::v_preserveCNums[] = "preserveCNums";
const char Z9Tag::v_peerAddress[] = "peerAddress";
const char Z9Tag::v_peer[] = "peer";
const char Z9Tag::v_pathPermissions[] = "pathPermissions";
const char Z9Tag::v_parameters[] = "parameters";
const char Z9Tag::v_noretry[] = "noretry";
const char Z9Tag::v_needsFlushTransport[] = "needsFlushTransport";
const char Z9Tag::v_movedRev[] = "movedRev";
const char Z9Tag::v_movedFile[] = "movedFile";
const char Z9Tag::v_message2[] = "message2";
const char Z9Tag::v_message[] = "message";
const char Z9Tag::v_lockRec[] = "lockRec";
const char Z9Tag::v_lockAll[] = "lockAll";
const char Z9Tag::v_leaveUnchanged[] = "leaveUnchanged";
const char Z9Tag::v_labelEntity[] = "labelEntity";
const char Z9Tag::v_label[] = "label";
const char Z9Tag::v_keyVal[] = "keyVal";
const char Z9Tag::v_ipaddr[] = "ipaddr";
const char Z9Tag::v_integRec2[] = "integRec2";
const char Z9Tag::v_integRec[] = "integRec";
const char Z9Tag::v_index[] = "index";
const char Z9Tag::v_ignoreIsEdit[] = "ignoreIsEdit";
const char Z9Tag::v_haveGRec[] = "haveGRec";
const char Z9Tag::v_haveRec[] = "haveRec";
const char Z9Tag::v_getFlag[] = "getFlag";
const char Z9Tag::v_format[] = "format";
const char Z9Tag::v_force[] = "force";
const char Z9Tag::v_fixStatus[] = "fixStatus";
const char Z9Tag::v_errors[] = "errors";
const char Z9Tag::v_dumpVersion[] = "dumpVersion";
const char Z9Tag::v_doPromote[] = "doPromote";
const char Z9Tag::v_doForce[] = "doForce";
const char Z9Tag::v_do[] = "do";
const char Z9Tag::v_depotRec[] = "depotRec";
const char Z9Tag::v_depotName[] = "depotName";
const char Z9Tag::v_depotFile2[] = "depotFile2";
const char Z9Tag::v_depotFile[] = "depotFile";
const char Z9Tag::v_delete[] = "delete";
const char Z9Tag::v_dataHandle[] = "dataHandle";
const char Z9Tag::v_confirm2[] = "confirm2";
const char Z9Tag::v_clientEntity[] = "clientEntity";
const char Z9Tag::v_checkTooFar[] = "checkTooFar";
const char Z9Tag::v_checkSum[] = "checkSum";
const char Z9Tag::v_changeNo[] = "changeNo";
const char Z9Tag::v_baseDepotRec[] = "baseDepotRec";
const char Z9Tag::v_bkupInterval[] = "bkupInterval";
const char Z9Tag::v_attrib[] = "attrib";
const char Z9Tag::v_asBinary[] = "asBinary";
const char Z9Tag::v_arg[] = "arg";
const char Z9Tag::v_altArg6[] = "altArg6";
const char Z9Tag::v_altArg5[] = "altArg5";
const char Z9Tag::v_altArg4[] = "altArg4";
const char Z9Tag::v_altArg3[] = "altArg3";
const char Z9Tag::v_altArg2[] = "altArg2";
const char Z9Tag::v_altArg[] = "altArg";
const char Z9Tag::v_allTamperCheck[] = "allTamperCheck";
const char Z9Tag::v_adjunctMsgs[] = "adjunctMsgs";
const char Z9Tag::v_yourName[] = "yourName";
const char Z9Tag::v_xfiles[] = "xfiles";
const char Z9Tag::v_write[] = "write";
const char Z9Tag::v_workRev[] = "workRev";
const char Z9Tag::v_wingui[] = "wingui";
const char Z9Tag::v_warning[] = "warning";
const char Z9Tag::v_version[] = "version";
const char Z9Tag::v_utf8bom[] = "utf8bom";
const char Z9Tag::v_userName[] = "userName";
const char Z9Tag::v_userChanged[] = "userChanged";
const char Z9Tag::v_user[] = "user";
const char Z9Tag::v_upgrade[] = "upgrade";
const char Z9Tag::v_url[] = "url";
const char Z9Tag::v_upper[] = "upper";
const char Z9Tag::v_unresolved[] = "unresolved";
const char Z9Tag::v_unmap[] = "unmap";
const char Z9Tag::v_unicodeRelax[] = "unicodeRelax";
const char Z9Tag::v_unicode[] = "unicode";
const char Z9Tag::v_type4[] = "type4";
const char Z9Tag::v_type3[] = "type3";
const char Z9Tag::v_type2[] = "type2";
const char Z9Tag::v_type[] = "type";
const char Z9Tag::v_truncate[] = "truncate";
const char Z9Tag::v_true[] = "true";
const char Z9Tag::v_tree[] = "tree";
const char Z9Tag::v_trans[] = "trans";
const char Z9Tag::v_track[] = "track";
const char Z9Tag::v_totalFileSize[] = "totalFileSize";
const char Z9Tag::v_totalFileCount[] = "totalFileCount";
const char Z9Tag::v_total[] = "total";
const char Z9Tag::v_toStream[] = "toStream";
const char Z9Tag::v_token2[] = "token2";
const char Z9Tag::v_token[] = "token";
const char Z9Tag::v_toFile[] = "toFile";
const char Z9Tag::v_time[] = "time";
const char Z9Tag::v_threads[] = "threads";
const char Z9Tag::v_theirTime[] = "theirTime";
const char Z9Tag::v_theirName[] = "theirName";
const char Z9Tag::v_terminatedMaxCost[] = "terminatedMaxCost";
const char Z9Tag::v_tenantID[] = "tenantID";
const char Z9Tag::v_targetType[] = "targetType";
const char Z9Tag::v_targetSvrID[] = "targetSvrID";
const char Z9Tag::v_targetSha[] = "targetSha";
const char Z9Tag::v_targetDestAddr[] = "targetDestAddr";
const char Z9Tag::v_targetAddr[] = "targetAddr";
const char Z9Tag::v_tag[] = "tag";
const char Z9Tag::v_tableexcludelist[] = "tableexcludelist";
const char Z9Tag::v_symref[] = "symref";
const char Z9Tag::v_symlink[] = "symlink";
const char Z9Tag::v_svrRecType[] = "svrRecType";
const char Z9Tag::v_svrname[] = "svrname";
const char Z9Tag::v_submitted[] = "submitted";
const char Z9Tag::v_subjectID[] = "subjectID";
const char Z9Tag::v_streamViewChange[] = "streamViewChange";
const char Z9Tag::v_stream2[] = "stream2";
const char Z9Tag::v_stream[] = "stream";
const char Z9Tag::v_status[] = "status";
const char Z9Tag::v_stat[] = "stat";
const char Z9Tag::v_startToRev[] = "startToRev";
const char Z9Tag::v_startToChange[] = "startToChange";
const char Z9Tag::v_startFromChange[] = "startFromChange";
const char Z9Tag::v_startFromRev[] = "startFromRev";
const char Z9Tag::v_ssoAuth[] = "ssoAuth";
const char Z9Tag::v_sso[] = "sso";
const char Z9Tag::v_srev[] = "srev";
const char Z9Tag::v_specFormattedJson[] = "specFormattedJson";
const char Z9Tag::v_specFormatted[] = "specFormatted";
const char Z9Tag::v_spectype[] = "spectype";
const char Z9Tag::v_specstring[] = "specstring";
const char Z9Tag::v_specdef[] = "specdef";
const char Z9Tag::v_speccomment[] = "speccomment";
const char Z9Tag::v_size[] = "size";
const char Z9Tag::v_showAll[] = "showAll";
const char Z9Tag::v_sha[] = "sha";
const char Z9Tag::v_serverVersion[] = "serverVersion";
const char Z9Tag::v_serverUptime[] = "serverUptime";
const char Z9Tag::v_serverType[] = "serverType";
const char Z9Tag::v_serverSize[] = "serverSize";
const char Z9Tag::v_serverRoot[] = "serverRoot";
const char Z9Tag::v_serverOpts[] = "serverOpts";
const char Z9Tag::v_serverName[] = "serverName";
const char Z9Tag::v_serverCertExpires[] = "serverCertExpires";
const char Z9Tag::v_serverEncryption[] = "serverEncryption";
const char Z9Tag::v_serverDate[] = "serverDate";
const char Z9Tag::v_serverDescription[] = "serverDescription";
const char Z9Tag::v_serverCluster[] = "serverCluster";
const char Z9Tag::v_serverAddress[] = "serverAddress";
const char Z9Tag::v_serverID[] = "serverID";
const char Z9Tag::v_server[] = "server";
const char Z9Tag::v_server2[] = "server2";
const char Z9Tag::v_sequence[] = "sequence";
const char Z9Tag::v_sndbuf[] = "sndbuf";
const char Z9Tag::v_snapped[] = "snapped";
const char Z9Tag::v_skipped[] = "skipped";
const char Z9Tag::v_sendspec[] = "sendspec";
const char Z9Tag::v_sendType[] = "sendType";
const char Z9Tag::v_sendDigest[] = "sendDigest";
const char Z9Tag::v_sendFileSize[] = "sendFileSize";
const char Z9Tag::v_sendFileCount[] = "sendFileCount";
const char Z9Tag::v_sendFileBytes[] = "sendFileBytes";
const char Z9Tag::v_security[] = "security";
const char Z9Tag::v_secondFactor[] = "secondFactor";
const char Z9Tag::v_scope[] = "scope";
const char Z9Tag::v_scanSize[] = "scanSize";
const char Z9Tag::v_runningCost[] = "runningCost";
const char Z9Tag::v_runningCommands[] = "runningCommands";
const char Z9Tag::v_rseq[] = "rseq";
const char Z9Tag::v_rmdir[] = "rmdir";
const char Z9Tag::v_revertmovermdir[] = "revertmovermdir";
const char Z9Tag::v_revertmovedirnotempty[] = "revertmovedirnotempty";
const char Z9Tag::v_revertmovecheck[] = "revertmovecheck";
const char Z9Tag::v_rev2[] = "rev2";
const char Z9Tag::v_rev[] = "rev";
const char Z9Tag::v_resolveType[] = "resolveType";
const char Z9Tag::v_resolveStartFromRev[] = "resolveStartFromRev";
const char Z9Tag::v_resolveFlag[] = "resolveFlag";
const char Z9Tag::v_resolveFromFile[] = "resolveFromFile";
const char Z9Tag::v_resolveEndFromRev[] = "resolveEndFromRev";
const char Z9Tag::v_resolveBaseRev[] = "resolveBaseRev";
const char Z9Tag::v_resolveBaseFile[] = "resolveBaseFile";
const char Z9Tag::v_resolveAction[] = "resolveAction";
const char Z9Tag::v_resolved[] = "resolved";
const char Z9Tag::v_resets[] = "resets";
const char Z9Tag::v_reresolvable[] = "reresolvable";
const char Z9Tag::v_repoName[] = "repoName";
const char Z9Tag::v_repo[] = "repo";
const char Z9Tag::v_repair[] = "repair";
const char Z9Tag::v_remoteRange[] = "remoteRange";
const char Z9Tag::v_remoteMap[] = "remoteMap";
const char Z9Tag::v_remoteFunc[] = "remoteFunc";
const char Z9Tag::v_remap[] = "remap";
const char Z9Tag::v_refusedMaxCommands[] = "refusedMaxCommands";
const char Z9Tag::v_refusedCostThreshold[] = "refusedCostThreshold";
const char Z9Tag::v_refreshToken[] = "refreshToken";
const char Z9Tag::v_ref[] = "ref";
const char Z9Tag::v_recvFileCount[] = "recvFileCount";
const char Z9Tag::v_recvFileBytes[] = "recvFileBytes";
const char Z9Tag::v_reason[] = "reason";
const char Z9Tag::v_rcvbuf[] = "rcvbuf";
const char Z9Tag::v_rMoveReaddIntegConflictSkip[] = "rMoveReaddIntegConflictSkip";
const char Z9Tag::v_rMoveReaddIntegConflictIgnored[] = "rMoveReaddIntegConflictIgnored";
const char Z9Tag::v_rUserResult[] = "rUserResult";
const char Z9Tag::v_rUserPrompt[] = "rUserPrompt";
const char Z9Tag::v_rUserHelp[] = "rUserHelp";
const char Z9Tag::v_rUserError[] = "rUserError";
const char Z9Tag::v_rPromptYours[] = "rPromptYours";
const char Z9Tag::v_rPromptType[] = "rPromptType";
const char Z9Tag::v_rPromptTheirs[] = "rPromptTheirs";
const char Z9Tag::v_rPromptMerge[] = "rPromptMerge";
const char Z9Tag::v_rOptYours[] = "rOptYours";
const char Z9Tag::v_rOptTheirs[] = "rOptTheirs";
const char Z9Tag::v_rOptSkip[] = "rOptSkip";
const char Z9Tag::v_rOptMerge[] = "rOptMerge";
const char Z9Tag::v_rOptHelp[] = "rOptHelp";
const char Z9Tag::v_rOptAuto[] = "rOptAuto";
const char Z9Tag::v_rAutoResult[] = "rAutoResult";
const char Z9Tag::v_rActionYours[] = "rActionYours";
const char Z9Tag::v_rActionTheirs[] = "rActionTheirs";
const char Z9Tag::v_rActionMerge[] = "rActionMerge";
const char Z9Tag::v_rActionType[] = "rActionType";
const char Z9Tag::v_pusher[] = "pusher";
const char Z9Tag::v_purge[] = "purge";
const char Z9Tag::v_proxyVersion[] = "proxyVersion";
const char Z9Tag::v_proxyCacheRoot[] = "proxyCacheRoot";
const char Z9Tag::v_proxyRoot[] = "proxyRoot";
const char Z9Tag::v_proxyCertExpires[] = "proxyCertExpires";
const char Z9Tag::v_proxyEncryption[] = "proxyEncryption";
const char Z9Tag::v_proxyAddress[] = "proxyAddress";
const char Z9Tag::v_proxy[] = "proxy";
const char Z9Tag::v_progressUpdate[] = "progressUpdate";
const char Z9Tag::v_progressType[] = "progressType";
const char Z9Tag::v_progressHandle[] = "progressHandle";
const char Z9Tag::v_progressDone[] = "progressDone";
const char Z9Tag::v_progress[] = "progress";
const char Z9Tag::v_prog[] = "prog";
const char Z9Tag::v_preview[] = "preview";
const char Z9Tag::v_port[] = "port";
const char Z9Tag::v_perms[] = "perms";
const char Z9Tag::v_perm[] = "perm";
const char Z9Tag::v_peeking[] = "peeking";
const char Z9Tag::v_pathType[] = "pathType";
const char Z9Tag::v_pathSource[] = "pathSource";
const char Z9Tag::v_path2[] = "path2";
const char Z9Tag::v_path[] = "path";
const char Z9Tag::v_password[] = "password";
const char Z9Tag::v_passFunc[] = "passFunc";
const char Z9Tag::v_parent[] = "parent";
const char Z9Tag::v_packName[] = "packName";
const char Z9Tag::v_z9Username[] = "z9Username";
const char Z9Tag::v_overrides[] = "overrides";
const char Z9Tag::v_ourLock[] = "ourLock";
const char Z9Tag::v_otherOpen[] = "otherOpen";
const char Z9Tag::v_otherLockOnCommit[] = "otherLockOnCommit";
const char Z9Tag::v_otherLockGlobal[] = "otherLockGlobal";
const char Z9Tag::v_otherLock[] = "otherLock";
const char Z9Tag::v_otherChange[] = "otherChange";
const char Z9Tag::v_otherAction[] = "otherAction";
const char Z9Tag::v_os[] = "os";
const char Z9Tag::v_open[] = "open";
const char Z9Tag::v_op[] = "op";
const char Z9Tag::v_oid[] = "oid";
const char Z9Tag::v_offset[] = "offset";
const char Z9Tag::v_noprompt[] = "noprompt";
const char Z9Tag::v_nonsequential[] = "nonsequential";
const char Z9Tag::v_noneFound[] = "noneFound";
const char Z9Tag::v_noecho[] = "noecho";
const char Z9Tag::v_noclobber[] = "noclobber";
const char Z9Tag::v_nocase[] = "nocase";
const char Z9Tag::v_noBase[] = "noBase";
const char Z9Tag::v_newServerId[] = "newServerId";
const char Z9Tag::v_name[] = "name";
const char Z9Tag::v_movingAverage[] = "movingAverage";
const char Z9Tag::v_move[] = "move";
const char Z9Tag::v_monitor[] = "monitor";
const char Z9Tag::v_mode[] = "mode";
const char Z9Tag::v_minClient[] = "minClient";
const char Z9Tag::v_mergePerms[] = "mergePerms";
const char Z9Tag::v_mergeHow[] = "mergeHow";
const char Z9Tag::v_mergeDecline[] = "mergeDecline";
const char Z9Tag::v_mergeConfirm[] = "mergeConfirm";
const char Z9Tag::v_mergeAuto[] = "mergeAuto";
const char Z9Tag::v_maxValue[] = "maxValue";
const char Z9Tag::v_maxScanRows[] = "maxScanRows";
const char Z9Tag::v_maxResults[] = "maxResults";
const char Z9Tag::v_maxPauseTime[] = "maxPauseTime";
const char Z9Tag::v_maxOpenFiles[] = "maxOpenFiles";
const char Z9Tag::v_maxLockTime[] = "maxLockTime";
const char Z9Tag::v_maxCost[] = "maxCost";
const char Z9Tag::v_maxCommands[] = "maxCommands";
const char Z9Tag::v_matchlines[] = "matchlines";
const char Z9Tag::v_matchEnd[] = "matchEnd";
const char Z9Tag::v_matchBegin[] = "matchBegin";
const char Z9Tag::v_matchedLine[] = "matchedLine";
const char Z9Tag::v_mangle[] = "mangle";
const char Z9Tag::v_macAddress[] = "macAddress";
const char Z9Tag::v_lockStatus[] = "lockStatus";
const char Z9Tag::v_lockOnCommit[] = "lockOnCommit";
const char Z9Tag::v_lockId[] = "lockId";
const char Z9Tag::v_lockGlobal[] = "lockGlobal";
const char Z9Tag::v_lower[] = "lower";
const char Z9Tag::v_locale[] = "locale";
const char Z9Tag::v_lineEnd[] = "lineEnd";
const char Z9Tag::v_line[] = "line";
const char Z9Tag::v_limitMap[] = "limitMap";
const char Z9Tag::v_lfmt[] = "lfmt";
const char Z9Tag::v_level[] = "level";
const char Z9Tag::v_ldapAuth[] = "ldapAuth";
const char Z9Tag::v_ldap[] = "ldap";
const char Z9Tag::v_lbrRefCount[] = "lbrRefCount";
const char Z9Tag::v_lbrType[] = "lbrType";
const char Z9Tag::v_lbrRev[] = "lbrRev";
const char Z9Tag::v_lbrPath[] = "lbrPath";
const char Z9Tag::v_lbrRelToPath[] = "lbrRelToPath";
const char Z9Tag::v_lbrRelTo[] = "lbrRelTo";
const char Z9Tag::v_lbrRelPath[] = "lbrRelPath";
const char Z9Tag::v_lbrIsLazy[] = "lbrIsLazy";
const char Z9Tag::v_lbrFile[] = "lbrFile";
const char Z9Tag::v_lbrChange[] = "lbrChange";
const char Z9Tag::v_lazyCopyRev[] = "lazyCopyRev";
const char Z9Tag::v_lazyCopyFile[] = "lazyCopyFile";
const char Z9Tag::v_language[] = "language";
const char Z9Tag::v_keywords[] = "keywords";
const char Z9Tag::v_key[] = "key";
const char Z9Tag::v_jsonData[] = "jsonData";
const char Z9Tag::v_json[] = "json";
const char Z9Tag::v_journal[] = "journal";
const char Z9Tag::v_jnlBatchSize[] = "jnlBatchSize";
const char Z9Tag::v_jobstat[] = "jobstat";
const char Z9Tag::v_job[] = "job";
const char Z9Tag::v_journalcopyFlags[] = "journalcopyFlags";
const char Z9Tag::v_isTask[] = "isTask";
const char Z9Tag::v_isSparse[] = "isSparse";
const char Z9Tag::v_isMapped[] = "isMapped";
const char Z9Tag::v_isgroup[] = "isgroup";
const char Z9Tag::v_ipv6Address[] = "ipv6Address";
const char Z9Tag::v_ipv4Address[] = "ipv4Address";
const char Z9Tag::v_interface[] = "interface";
const char Z9Tag::v_initroot[] = "initroot";
const char Z9Tag::v_ignore[] = "ignore";
const char Z9Tag::v_idToken[] = "idToken";
const char Z9Tag::v_how[] = "how";
const char Z9Tag::v_host[] = "host";
const char Z9Tag::v_himark[] = "himark";
const char Z9Tag::v_hidden[] = "hidden";
const char Z9Tag::v_headType[] = "headType";
const char Z9Tag::v_headTime[] = "headTime";
const char Z9Tag::v_headRev[] = "headRev";
const char Z9Tag::v_headModTime[] = "headModTime";
const char Z9Tag::v_headContent[] = "headContent";
const char Z9Tag::v_headCharset[] = "headCharset";
const char Z9Tag::v_headChange[] = "headChange";
const char Z9Tag::v_headAction[] = "headAction";
const char Z9Tag::v_haveRev[] = "haveRev";
const char Z9Tag::v_hashType[] = "hashType";
const char Z9Tag::v_hash[] = "hash";
const char Z9Tag::v_handle[] = "handle";
const char Z9Tag::v_func2ext[] = "func2ext";
const char Z9Tag::v_func2[] = "func2";
const char Z9Tag::v_func[] = "func";
const char Z9Tag::v_fseq[] = "fseq";
const char Z9Tag::v_fromStream[] = "fromStream";
const char Z9Tag::v_fromRev[] = "fromRev";
const char Z9Tag::v_fromLbrType[] = "fromLbrType";
const char Z9Tag::v_fromLbrRev[] = "fromLbrRev";
const char Z9Tag::v_fromLbrPath[] = "fromLbrPath";
const char Z9Tag::v_fromLbrFile[] = "fromLbrFile";
const char Z9Tag::v_fromFile[] = "fromFile";
const char Z9Tag::v_forwardedBy[] = "forwardedBy";
const char Z9Tag::v_forceTypeBits[] = "forceTypeBits";
const char Z9Tag::v_forceType[] = "forceType";
const char Z9Tag::v_fmt[] = "fmt";
const char Z9Tag::v_flushHard[] = "flushHard";
const char Z9Tag::v_filter[] = "filter";
const char Z9Tag::v_file[] = "file";
const char Z9Tag::v_fileType[] = "fileType";
const char Z9Tag::v_fileSize[] = "fileSize";
const char Z9Tag::v_fileNum[] = "fileNum";
const char Z9Tag::v_fileCount[] = "fileCount";
const char Z9Tag::v_field[] = "field";
const char Z9Tag::v_fatal[] = "fatal";
const char Z9Tag::v_false[] = "false";
const char Z9Tag::v_failoverSeen[] = "failoverSeen";
const char Z9Tag::v_extraTagType[] = "extraTagType";
const char Z9Tag::v_extraTag[] = "extraTag";
const char Z9Tag::v_externalAuth[] = "externalAuth";
const char Z9Tag::v_extensionsEnabled[] = "extensionsEnabled";
const char Z9Tag::v_expandAndmaps[] = "expandAndmaps";
const char Z9Tag::v_executable[] = "executable";
const char Z9Tag::v_erev[] = "erev";
const char Z9Tag::v_endToRev[] = "endToRev";
const char Z9Tag::v_endToChange[] = "endToChange";
const char Z9Tag::v_endFromRev[] = "endFromRev";
const char Z9Tag::v_emailVerified[] = "emailVerified";
const char Z9Tag::v_email[] = "email";
const char Z9Tag::v_endFromChange[] = "endFromChange";
const char Z9Tag::v_enableStreams[] = "enableStreams";
const char Z9Tag::v_enableGraph[] = "enableGraph";
const char Z9Tag::v_effectiveComponentType[] = "effectiveComponentType";
const char Z9Tag::v_disabled[] = "disabled";
const char Z9Tag::v_dir[] = "dir";
const char Z9Tag::v_digestType[] = "digestType";
const char Z9Tag::v_digest[] = "digest";
const char Z9Tag::v_diffFlags[] = "diffFlags";
const char Z9Tag::v_dhash[] = "dhash";
const char Z9Tag::v_desc[] = "desc";
const char Z9Tag::v_depotTime[] = "depotTime";
const char Z9Tag::v_depotRev[] = "depotRev";
const char Z9Tag::v_depotChange[] = "depotChange";
const char Z9Tag::v_decline[] = "decline";
const char Z9Tag::v_dbstat[] = "dbstat";
const char Z9Tag::v_deltaTransferFallbackTime[] = "deltaTransferFallbackTime";
const char Z9Tag::v_deltaTransferFallback[] = "deltaTransferFallback";
const char Z9Tag::v_deltaStats[] = "deltaStats";
const char Z9Tag::v_date[] = "date";
const char Z9Tag::v_dataSize[] = "dataSize";
const char Z9Tag::v_datasetID[] = "datasetID";
const char Z9Tag::v_data2[] = "data2";
const char Z9Tag::v_data[] = "data";
const char Z9Tag::v_daddr[] = "daddr";
const char Z9Tag::v_cwd[] = "cwd";
const char Z9Tag::v_current[] = "current";
const char Z9Tag::v_cumulative[] = "cumulative";
const char Z9Tag::v_compression[] = "compression";
const char Z9Tag::v_counter[] = "counter";
const char Z9Tag::v_count[] = "count";
const char Z9Tag::v_costThreshold[] = "costThreshold";
const char Z9Tag::v_copied[] = "copied";
const char Z9Tag::v_conflict[] = "conflict";
const char Z9Tag::v_confirm[] = "confirm";
const char Z9Tag::v_configurables[] = "configurables";
const char Z9Tag::v_configurableValue[] = "configurableValue";
const char Z9Tag::v_configurableName[] = "configurableName";
const char Z9Tag::v_componentDir[] = "componentDir";
const char Z9Tag::v_compCksum[] = "compCksum";
const char Z9Tag::v_compare[] = "compare";
const char Z9Tag::v_committerDate[] = "committerDate";
const char Z9Tag::v_committerEmail[] = "committerEmail";
const char Z9Tag::v_committer[] = "committer";
const char Z9Tag::v_commits[] = "commits";
const char Z9Tag::v_commit[] = "commit";
const char Z9Tag::v_commandGroup[] = "commandGroup";
const char Z9Tag::v_code[] = "code";
const char Z9Tag::v_cmpfile[] = "cmpfile";
const char Z9Tag::v_client[] = "client";
const char Z9Tag::v_clientStream[] = "clientStream";
const char Z9Tag::v_clientStatsFunc[] = "clientStatsFunc";
const char Z9Tag::v_clientRoot[] = "clientRoot";
const char Z9Tag::v_clientName[] = "clientName";
const char Z9Tag::v_clientHost[] = "clientHost";
const char Z9Tag::v_clientFile[] = "clientFile";
const char Z9Tag::v_clientDepotRev[] = "clientDepotRev";
const char Z9Tag::v_clientDepotFile[] = "clientDepotFile";
const char Z9Tag::v_clientCwd[] = "clientCwd";
const char Z9Tag::v_clientCase[] = "clientCase";
const char Z9Tag::v_clientAddress[] = "clientAddress";
const char Z9Tag::v_chunkToken[] = "chunkToken";
const char Z9Tag::v_chunkMapWrite[] = "chunkMapWrite";
const char Z9Tag::v_chunkWrite[] = "chunkWrite";
const char Z9Tag::v_chunkMapHandle[] = "chunkMapHandle";
const char Z9Tag::v_chunkMap[] = "chunkMap";
const char Z9Tag::v_chunking[] = "chunking";
const char Z9Tag::v_chmod[] = "chmod";
const char Z9Tag::v_checkLinksN[] = "checkLinksN";
const char Z9Tag::v_checkLinks[] = "checkLinks";
const char Z9Tag::v_checkpoint[] = "checkpoint";
const char Z9Tag::v_checkFile[] = "checkFile";
const char Z9Tag::v_check[] = "check";
const char Z9Tag::v_charset[] = "charset";
const char Z9Tag::v_changeView[] = "changeView";
const char Z9Tag::v_changeType[] = "changeType";
const char Z9Tag::v_changeServer[] = "changeServer";
const char Z9Tag::v_changeImportedBy[] = "changeImportedBy";
const char Z9Tag::v_changeIdentity[] = "changeIdentity";
const char Z9Tag::v_change2[] = "change2";
const char Z9Tag::v_change[] = "change";
const char Z9Tag::v_caseHandling[] = "caseHandling";
const char Z9Tag::v_calculateDigest[] = "calculateDigest";
const char Z9Tag::v_caddr[] = "caddr";
const char Z9Tag::v_archiveFile[] = "archiveFile";
const char Z9Tag::v_bytesBehind[] = "bytesBehind";
const char Z9Tag::v_broker[] = "broker";
const char Z9Tag::v_branch[] = "branch";
const char Z9Tag::v_blockFinal[] = "blockFinal";
const char Z9Tag::v_blockCount[] = "blockCount";
const char Z9Tag::v_blob[] = "blob";
const char Z9Tag::v_bits[] = "bits";
const char Z9Tag::v_behindJnls[] = "behindJnls";
const char Z9Tag::v_behindBytes[] = "behindBytes";
const char Z9Tag::v_baseName[] = "baseName";
const char Z9Tag::v_badAlloc[] = "badAlloc";
const char Z9Tag::v_autoTune[] = "autoTune";
const char Z9Tag::v_autoLogin[] = "autoLogin";
const char Z9Tag::v_authServer[] = "authServer";
const char Z9Tag::v_attrStorage[] = "attrStorage";
const char Z9Tag::v_attrName[] = "attrName";
const char Z9Tag::v_attr[] = "attr";
const char Z9Tag::v_attack[] = "attack";
const char Z9Tag::v_associatedChange[] = "associatedChange";
const char Z9Tag::v_andmap[] = "andmap";
const char Z9Tag::v_appliedPos[] = "appliedPos";
const char Z9Tag::v_appliedJnl[] = "appliedJnl";
const char Z9Tag::v_app[] = "app";
const char Z9Tag::v_api[] = "api";
const char Z9Tag::v_altSyncVersion[] = "altSyncVersion";
const char Z9Tag::v_altSyncVars[] = "altSyncVars";
const char Z9Tag::v_altSyncResults[] = "altSyncResults";
const char Z9Tag::v_altSyncProtocol[] = "altSyncProtocol";
const char Z9Tag::v_altSyncMaxBatchBytes[] = "altSyncMaxBatchBytes";
const char Z9Tag::v_altSyncHydratedHot[] = "altSyncHydratedHot";
const char Z9Tag::v_altSyncHotFile[] = "altSyncHotFile";
const char Z9Tag::v_altSync[] = "altSync";
const char Z9Tag::v_agentProgram[] = "agentProgram";
const char Z9Tag::v_added[] = "added";
const char Z9Tag::v_add[] = "add";
const char Z9Tag::v_action[] = "action";
const char Z9Tag::v_actionOwner[] = "actionOwner";
const char Z9Tag::v_accessToken[] = "accessToken";

// Variables whose wire name differs from the constant.
const char Z9Tag::v_roamMigrate[] = "roam-migrate";
const char Z9Tag::v_author[] = "Author";
const char Z9Tag::v_tagJnl[] = "tagjnl";
const char Z9Tag::v_permmax[] = "permMax";
const char Z9Tag::v_maxMem[] = "maxMemory";
const char Z9Tag::v_leof_sequence[] = "leofSequence";
const char Z9Tag::v_leof_num[] = "leofNum";
const char Z9Tag::v_lbrReplication[] = "lbr.replication";
const char Z9Tag::v_digestTypeSHA256[] = "sha256";
const char Z9Tag::v_digestTypeGitBinary[] = "GitBinary";
const char Z9Tag::v_digestTypeGitText[] = "GitText";
const char Z9Tag::v_digestTypeMD5[] = "md5";
const char Z9Tag::v_descKey[] = "oldChange";
const char Z9Tag::v_laddr[] = "listenAddr";
const char Z9Tag::v_commitAuthorEmail[] = "authorEmail";
const char Z9Tag::v_commitAuthor[] = "author";

const Z9Tag::Entry Z9Tag::All[] = {
    { "l_altSync", l_altSync },
    { "l_proxy", l_proxy },
    { "l_server2", l_server2 },
    { "l_server", l_server },
    { "l_xfiles", l_xfiles },
    { "l_client", l_client },
    { "p_release2", p_release2 },
    { "p_release", p_release },
    { "p_protocol", p_protocol },
    { "p_funcHandler", p_funcHandler },
    { "p_flush2", p_flush2 },
    { "p_flush1", p_flush1 },
    { "p_errorHandler", p_errorHandler },
    { "p_echo", p_echo },
    { "p_compress2", p_compress2 },
    { "p_compress1", p_compress1 },
    { "c_WriteVarPartial", c_WriteVarPartial },
    { "c_WriteMerge", c_WriteMerge },
    { "c_WriteMatch", c_WriteMatch },
    { "c_ChunkMap", c_ChunkMap },
    { "c_WriteFileChunks", c_WriteFileChunks },
    { "c_WriteFile", c_WriteFile },
    { "c_WriteDiff", c_WriteDiff },
    { "c_SSO", c_SSO },
    { "c_SetPassword", c_SetPassword },
    { "c_SendFile", c_SendFile },
    { "c_ScanDir", c_ScanDir },
    { "c_ExactMatch", c_ExactMatch },
    { "c_ReceiveFiles", c_ReceiveFiles },
    { "c_ReconcileFlush", c_ReconcileFlush },
    { "c_ReconcileAdd", c_ReconcileAdd },
    { "c_MoveFile", c_MoveFile },
    { "c_Prompt", c_Prompt },
    { "c_Progress", c_Progress },
    { "c_Ping", c_Ping },
    { "c_OutputText", c_OutputText },
    { "c_OutputInfo", c_OutputInfo },
    { "c_OutputError", c_OutputError },
    { "c_OutputData", c_OutputData },
    { "c_OutputBinary", c_OutputBinary },
    { "c_OpenUrl", c_OpenUrl },
    { "c_OpenMerge3", c_OpenMerge3 },
    { "c_OpenMerge2", c_OpenMerge2 },
    { "c_OpenMatch", c_OpenMatch },
    { "c_OpenFile", c_OpenFile },
    { "c_OpenDiff", c_OpenDiff },
    { "c_Message", c_Message },
    { "c_InputData", c_InputData },
    { "c_HandleError", c_HandleError },
    { "c_FstatPartial", c_FstatPartial },
    { "c_FstatInfo", c_FstatInfo },
    { "c_ErrorPause", c_ErrorPause },
    { "c_EditData", c_EditData },
    { "c_DeleteFile", c_DeleteFile },
    { "c_Crypto", c_Crypto },
    { "c_ConvertFile", c_ConvertFile },
    { "c_CloseMerge", c_CloseMerge },
    { "c_CloseMatch", c_CloseMatch },
    { "c_CloseFile", c_CloseFile },
    { "c_CloseDiff", c_CloseDiff },
    { "c_ChmodFile", c_ChmodFile },
    { "c_ReconcileEdit", c_ReconcileEdit },
    { "c_CheckFile", c_CheckFile },
    { "c_AltSync", c_AltSync },
    { "c_ActionResolve", c_ActionResolve },
    { "c_AckMatch", c_AckMatch },
    { "c_Ack", c_Ack },
    { "u_zip", u_zip },
    { "u_where", u_where },
    { "u_verify", u_verify },
    { "u_users", u_users },
    { "u_user", u_user },
    { "u_unzip", u_unzip },
    { "u_unsubmit", u_unsubmit },
    { "u_unshelve", u_unshelve },
    { "u_unlock", u_unlock },
    { "u_undo", u_undo },
    { "u_typemap", u_typemap },
    { "u_triggers", u_triggers },
    { "u_sync", u_sync },
    { "u_switch", u_switch },
    { "u_submit", u_submit },
    { "u_streams", u_streams },
    { "u_stream", u_stream },
    { "u_set", u_set },
    { "u_reviews", u_reviews },
    { "u_review", u_review },
    { "u_revert", u_revert },
    { "u_resubmit", u_resubmit },
    { "u_resolved", u_resolved },
    { "u_resolve", u_resolve },
    { "u_reopen", u_reopen },
    { "u_rename", u_rename },
    { "u_remotes", u_remotes },
    { "u_remote", u_remote },
    { "u_reconcile", u_reconcile },
    { "u_push", u_push },
    { "u_protect", u_protect },
    { "u_print", u_print },
    { "u_passwd", u_passwd },
    { "u_opened", u_opened },
    { "u_obliterate", u_obliterate },
    { "u_merge", u_merge },
    { "u_lock", u_lock },
    { "u_labelsync", u_labelsync },
    { "u_labels", u_labels },
    { "u_label", u_label },
    { "u_jobspec", u_jobspec },
    { "u_jobs", u_jobs },
    { "u_job", u_job },
    { "u_interchanges", u_interchanges },
    { "u_integrated", u_integrated },
    { "u_integrate", u_integrate },
    { "u_info", u_info },
    { "u_help", u_help },
    { "u_have", u_have },
    { "u_groups", u_groups },
    { "u_group", u_group },
    { "u_fstat", u_fstat },
    { "u_flush", u_flush },
    { "u_fixes", u_fixes },
    { "u_fix", u_fix },
    { "u_files", u_files },
    { "u_filelog", u_filelog },
    { "u_fetch", u_fetch },
    { "u_failover", u_failover },
    { "u_edit", u_edit },
    { "u_dirs", u_dirs },
    { "u_diff2", u_diff2 },
    { "u_diff", u_diff },
    { "u_describe", u_describe },
    { "u_depots", u_depots },
    { "u_depot", u_depot },
    { "u_delete", u_delete },
    { "u_counters", u_counters },
    { "u_counter", u_counter },
    { "u_copy", u_copy },
    { "u_clients", u_clients },
    { "u_client", u_client },
    { "u_changes", u_changes },
    { "u_change", u_change },
    { "u_branches", u_branches },
    { "u_branch", u_branch },
    { "u_admin", u_admin },
    { "u_add", u_add },
    { "z_brokercfg", z_brokercfg },
    { "z_zkconnecttime", z_zkconnecttime },
    { "z_zkhostport", z_zkhostport },
    { "z_serverid", z_serverid },
    { "z_pid", z_pid },
    { "z_z9target", z_z9target },
    { "z_z9port", z_z9port },
    { "z_jnloffst", z_jnloffst },
    { "z_jnlnum", z_jnlnum },
    { "z_genNum", z_genNum },
    { "z_clusterrole", z_clusterrole },
    { "z_clusterid", z_clusterid },
    { "v_zksEntity", v_zksEntity },
    { "v_yourDepotRec", v_yourDepotRec },
    { "v_workGRec", v_workGRec },
    { "v_workRec2", v_workRec2 },
    { "v_workRec", v_workRec },
    { "v_writable", v_writable },
    { "v_value", v_value },
    { "v_unloadInterval", v_unloadInterval },
    { "v_output", v_output },
    { "v_tzoffset", v_tzoffset },
    { "v_traitCount", v_traitCount },
    { "v_tableVersion", v_tableVersion },
    { "v_table", v_table },
    { "v_statusCode", v_statusCode },
    { "v_state", v_state },
    { "v_streamFile", v_streamFile },
    { "v_streamDir", v_streamDir },
    { "v_shelvedStream", v_shelvedStream },
    { "v_shelveFile", v_shelveFile },
    { "v_shelved", v_shelved },
    { "v_setViews", v_setViews },
    { "v_save", v_save },
    { "v_role", v_role },
    { "v_rplHasRevType", v_rplHasRevType },
    { "v_rplHasRevLbrRev", v_rplHasRevLbrRev },
    { "v_rplHasRevLbrFile", v_rplHasRevLbrFile },
    { "v_rplHasRevDigest", v_rplHasRevDigest },
    { "v_rplHasRev", v_rplHasRev },
    { "v_rplDeltaTransferWrite", v_rplDeltaTransferWrite },
    { "v_rplDeltaTransferMap", v_rplDeltaTransferMap },
    { "v_rplDeltaTransferCopy", v_rplDeltaTransferCopy },
    { "v_rplDeltaTransfer", v_rplDeltaTransfer },
    { "v_revgver", v_revgver },
    { "v_revver", v_revver },
    { "v_revtime", v_revtime },
    { "v_revGRec", v_revGRec },
    { "v_revRec", v_revRec },
    { "v_revertUnchanged", v_revertUnchanged },
    { "v_reopen", v_reopen },
    { "v_replace", v_replace },
    { "v_remoteFetch", v_remoteFetch },
    { "v_readonly", v_readonly },
    { "v_quiet", v_quiet },
    { "v_propigate", v_propigate },
    { "v_preserveCNums", v_preserveCNums },
    { "v_peerAddress", v_peerAddress },
    { "v_peer", v_peer },
    { "v_pathPermissions", v_pathPermissions },
    { "v_parameters", v_parameters },
    { "v_noretry", v_noretry },
    { "v_needsFlushTransport", v_needsFlushTransport },
    { "v_movedRev", v_movedRev },
    { "v_movedFile", v_movedFile },
    { "v_message2", v_message2 },
    { "v_message", v_message },
    { "v_lockRec", v_lockRec },
    { "v_lockAll", v_lockAll },
    { "v_leaveUnchanged", v_leaveUnchanged },
    { "v_labelEntity", v_labelEntity },
    { "v_label", v_label },
    { "v_keyVal", v_keyVal },
    { "v_ipaddr", v_ipaddr },
    { "v_integRec2", v_integRec2 },
    { "v_integRec", v_integRec },
    { "v_index", v_index },
    { "v_ignoreIsEdit", v_ignoreIsEdit },
    { "v_haveGRec", v_haveGRec },
    { "v_haveRec", v_haveRec },
    { "v_getFlag", v_getFlag },
    { "v_format", v_format },
    { "v_force", v_force },
    { "v_fixStatus", v_fixStatus },
    { "v_errors", v_errors },
    { "v_dumpVersion", v_dumpVersion },
    { "v_doPromote", v_doPromote },
    { "v_doForce", v_doForce },
    { "v_do", v_do },
    { "v_depotRec", v_depotRec },
    { "v_depotName", v_depotName },
    { "v_depotFile2", v_depotFile2 },
    { "v_depotFile", v_depotFile },
    { "v_delete", v_delete },
    { "v_dataHandle", v_dataHandle },
    { "v_confirm2", v_confirm2 },
    { "v_clientEntity", v_clientEntity },
    { "v_checkTooFar", v_checkTooFar },
    { "v_checkSum", v_checkSum },
    { "v_changeNo", v_changeNo },
    { "v_baseDepotRec", v_baseDepotRec },
    { "v_bkupInterval", v_bkupInterval },
    { "v_attrib", v_attrib },
    { "v_asBinary", v_asBinary },
    { "v_arg", v_arg },
    { "v_altArg6", v_altArg6 },
    { "v_altArg5", v_altArg5 },
    { "v_altArg4", v_altArg4 },
    { "v_altArg3", v_altArg3 },
    { "v_altArg2", v_altArg2 },
    { "v_altArg", v_altArg },
    { "v_allTamperCheck", v_allTamperCheck },
    { "v_adjunctMsgs", v_adjunctMsgs },
    { "v_yourName", v_yourName },
    { "v_xfiles", v_xfiles },
    { "v_write", v_write },
    { "v_workRev", v_workRev },
    { "v_wingui", v_wingui },
    { "v_warning", v_warning },
    { "v_version", v_version },
    { "v_utf8bom", v_utf8bom },
    { "v_userName", v_userName },
    { "v_userChanged", v_userChanged },
    { "v_user", v_user },
    { "v_upgrade", v_upgrade },
    { "v_url", v_url },
    { "v_upper", v_upper },
    { "v_unresolved", v_unresolved },
    { "v_unmap", v_unmap },
    { "v_unicodeRelax", v_unicodeRelax },
    { "v_unicode", v_unicode },
    { "v_type4", v_type4 },
    { "v_type3", v_type3 },
    { "v_type2", v_type2 },
    { "v_type", v_type },
    { "v_truncate", v_truncate },
    { "v_true", v_true },
    { "v_tree", v_tree },
    { "v_trans", v_trans },
    { "v_track", v_track },
    { "v_totalFileSize", v_totalFileSize },
    { "v_totalFileCount", v_totalFileCount },
    { "v_total", v_total },
    { "v_toStream", v_toStream },
    { "v_token2", v_token2 },
    { "v_token", v_token },
    { "v_toFile", v_toFile },
    { "v_time", v_time },
    { "v_threads", v_threads },
    { "v_theirTime", v_theirTime },
    { "v_theirName", v_theirName },
    { "v_terminatedMaxCost", v_terminatedMaxCost },
    { "v_tenantID", v_tenantID },
    { "v_targetType", v_targetType },
    { "v_targetSvrID", v_targetSvrID },
    { "v_targetSha", v_targetSha },
    { "v_targetDestAddr", v_targetDestAddr },
    { "v_targetAddr", v_targetAddr },
    { "v_tag", v_tag },
    { "v_tableexcludelist", v_tableexcludelist },
    { "v_symref", v_symref },
    { "v_symlink", v_symlink },
    { "v_svrRecType", v_svrRecType },
    { "v_svrname", v_svrname },
    { "v_submitted", v_submitted },
    { "v_subjectID", v_subjectID },
    { "v_streamViewChange", v_streamViewChange },
    { "v_stream2", v_stream2 },
    { "v_stream", v_stream },
    { "v_status", v_status },
    { "v_stat", v_stat },
    { "v_startToRev", v_startToRev },
    { "v_startToChange", v_startToChange },
    { "v_startFromChange", v_startFromChange },
    { "v_startFromRev", v_startFromRev },
    { "v_ssoAuth", v_ssoAuth },
    { "v_sso", v_sso },
    { "v_srev", v_srev },
    { "v_specFormattedJson", v_specFormattedJson },
    { "v_specFormatted", v_specFormatted },
    { "v_spectype", v_spectype },
    { "v_specstring", v_specstring },
    { "v_specdef", v_specdef },
    { "v_speccomment", v_speccomment },
    { "v_size", v_size },
    { "v_showAll", v_showAll },
    { "v_sha", v_sha },
    { "v_serverVersion", v_serverVersion },
    { "v_serverUptime", v_serverUptime },
    { "v_serverType", v_serverType },
    { "v_serverSize", v_serverSize },
    { "v_serverRoot", v_serverRoot },
    { "v_serverOpts", v_serverOpts },
    { "v_serverName", v_serverName },
    { "v_serverCertExpires", v_serverCertExpires },
    { "v_serverEncryption", v_serverEncryption },
    { "v_serverDate", v_serverDate },
    { "v_serverDescription", v_serverDescription },
    { "v_serverCluster", v_serverCluster },
    { "v_serverAddress", v_serverAddress },
    { "v_serverID", v_serverID },
    { "v_server", v_server },
    { "v_server2", v_server2 },
    { "v_sequence", v_sequence },
    { "v_sndbuf", v_sndbuf },
    { "v_snapped", v_snapped },
    { "v_skipped", v_skipped },
    { "v_sendspec", v_sendspec },
    { "v_sendType", v_sendType },
    { "v_sendDigest", v_sendDigest },
    { "v_sendFileSize", v_sendFileSize },
    { "v_sendFileCount", v_sendFileCount },
    { "v_sendFileBytes", v_sendFileBytes },
    { "v_security", v_security },
    { "v_secondFactor", v_secondFactor },
    { "v_scope", v_scope },
    { "v_scanSize", v_scanSize },
    { "v_runningCost", v_runningCost },
    { "v_runningCommands", v_runningCommands },
    { "v_rseq", v_rseq },
    { "v_rmdir", v_rmdir },
    { "v_revertmovermdir", v_revertmovermdir },
    { "v_revertmovedirnotempty", v_revertmovedirnotempty },
    { "v_revertmovecheck", v_revertmovecheck },
    { "v_rev2", v_rev2 },
    { "v_rev", v_rev },
    { "v_resolveType", v_resolveType },
    { "v_resolveStartFromRev", v_resolveStartFromRev },
    { "v_resolveFlag", v_resolveFlag },
    { "v_resolveFromFile", v_resolveFromFile },
    { "v_resolveEndFromRev", v_resolveEndFromRev },
    { "v_resolveBaseRev", v_resolveBaseRev },
    { "v_resolveBaseFile", v_resolveBaseFile },
    { "v_resolveAction", v_resolveAction },
    { "v_resolved", v_resolved },
    { "v_resets", v_resets },
    { "v_reresolvable", v_reresolvable },
    { "v_repoName", v_repoName },
    { "v_repo", v_repo },
    { "v_repair", v_repair },
    { "v_remoteRange", v_remoteRange },
    { "v_remoteMap", v_remoteMap },
    { "v_remoteFunc", v_remoteFunc },
    { "v_remap", v_remap },
    { "v_refusedMaxCommands", v_refusedMaxCommands },
    { "v_refusedCostThreshold", v_refusedCostThreshold },
    { "v_refreshToken", v_refreshToken },
    { "v_ref", v_ref },
    { "v_recvFileCount", v_recvFileCount },
    { "v_recvFileBytes", v_recvFileBytes },
    { "v_reason", v_reason },
    { "v_rcvbuf", v_rcvbuf },
    { "v_rMoveReaddIntegConflictSkip", v_rMoveReaddIntegConflictSkip },
    { "v_rMoveReaddIntegConflictIgnored", v_rMoveReaddIntegConflictIgnored },
    { "v_rUserResult", v_rUserResult },
    { "v_rUserPrompt", v_rUserPrompt },
    { "v_rUserHelp", v_rUserHelp },
    { "v_rUserError", v_rUserError },
    { "v_rPromptYours", v_rPromptYours },
    { "v_rPromptType", v_rPromptType },
    { "v_rPromptTheirs", v_rPromptTheirs },
    { "v_rPromptMerge", v_rPromptMerge },
    { "v_rOptYours", v_rOptYours },
    { "v_rOptTheirs", v_rOptTheirs },
    { "v_rOptSkip", v_rOptSkip },
    { "v_rOptMerge", v_rOptMerge },
    { "v_rOptHelp", v_rOptHelp },
    { "v_rOptAuto", v_rOptAuto },
    { "v_rAutoResult", v_rAutoResult },
    { "v_rActionYours", v_rActionYours },
    { "v_rActionTheirs", v_rActionTheirs },
    { "v_rActionMerge", v_rActionMerge },
    { "v_rActionType", v_rActionType },
    { "v_pusher", v_pusher },
    { "v_purge", v_purge },
    { "v_proxyVersion", v_proxyVersion },
    { "v_proxyCacheRoot", v_proxyCacheRoot },
    { "v_proxyRoot", v_proxyRoot },
    { "v_proxyCertExpires", v_proxyCertExpires },
    { "v_proxyEncryption", v_proxyEncryption },
    { "v_proxyAddress", v_proxyAddress },
    { "v_proxy", v_proxy },
    { "v_progressUpdate", v_progressUpdate },
    { "v_progressType", v_progressType },
    { "v_progressHandle", v_progressHandle },
    { "v_progressDone", v_progressDone },
    { "v_progress", v_progress },
    { "v_prog", v_prog },
    { "v_preview", v_preview },
    { "v_port", v_port },
    { "v_perms", v_perms },
    { "v_perm", v_perm },
    { "v_peeking", v_peeking },
    { "v_pathType", v_pathType },
    { "v_pathSource", v_pathSource },
    { "v_path2", v_path2 },
    { "v_path", v_path },
    { "v_password", v_password },
    { "v_passFunc", v_passFunc },
    { "v_parent", v_parent },
    { "v_packName", v_packName },
    { "v_z9Username", v_z9Username },
    { "v_overrides", v_overrides },
    { "v_ourLock", v_ourLock },
    { "v_otherOpen", v_otherOpen },
    { "v_otherLockOnCommit", v_otherLockOnCommit },
    { "v_otherLockGlobal", v_otherLockGlobal },
    { "v_otherLock", v_otherLock },
    { "v_otherChange", v_otherChange },
    { "v_otherAction", v_otherAction },
    { "v_os", v_os },
    { "v_open", v_open },
    { "v_op", v_op },
    { "v_oid", v_oid },
    { "v_offset", v_offset },
    { "v_noprompt", v_noprompt },
    { "v_nonsequential", v_nonsequential },
    { "v_noneFound", v_noneFound },
    { "v_noecho", v_noecho },
    { "v_noclobber", v_noclobber },
    { "v_nocase", v_nocase },
    { "v_noBase", v_noBase },
    { "v_newServerId", v_newServerId },
    { "v_name", v_name },
    { "v_movingAverage", v_movingAverage },
    { "v_move", v_move },
    { "v_monitor", v_monitor },
    { "v_mode", v_mode },
    { "v_minClient", v_minClient },
    { "v_mergePerms", v_mergePerms },
    { "v_mergeHow", v_mergeHow },
    { "v_mergeDecline", v_mergeDecline },
    { "v_mergeConfirm", v_mergeConfirm },
    { "v_mergeAuto", v_mergeAuto },
    { "v_maxValue", v_maxValue },
    { "v_maxScanRows", v_maxScanRows },
    { "v_maxResults", v_maxResults },
    { "v_maxPauseTime", v_maxPauseTime },
    { "v_maxOpenFiles", v_maxOpenFiles },
    { "v_maxLockTime", v_maxLockTime },
    { "v_maxCost", v_maxCost },
    { "v_maxCommands", v_maxCommands },
    { "v_matchlines", v_matchlines },
    { "v_matchEnd", v_matchEnd },
    { "v_matchBegin", v_matchBegin },
    { "v_matchedLine", v_matchedLine },
    { "v_mangle", v_mangle },
    { "v_macAddress", v_macAddress },
    { "v_lockStatus", v_lockStatus },
    { "v_lockOnCommit", v_lockOnCommit },
    { "v_lockId", v_lockId },
    { "v_lockGlobal", v_lockGlobal },
    { "v_lower", v_lower },
    { "v_locale", v_locale },
    { "v_lineEnd", v_lineEnd },
    { "v_line", v_line },
    { "v_limitMap", v_limitMap },
    { "v_lfmt", v_lfmt },
    { "v_level", v_level },
    { "v_ldapAuth", v_ldapAuth },
    { "v_ldap", v_ldap },
    { "v_lbrRefCount", v_lbrRefCount },
    { "v_lbrType", v_lbrType },
    { "v_lbrRev", v_lbrRev },
    { "v_lbrPath", v_lbrPath },
    { "v_lbrRelToPath", v_lbrRelToPath },
    { "v_lbrRelTo", v_lbrRelTo },
    { "v_lbrRelPath", v_lbrRelPath },
    { "v_lbrIsLazy", v_lbrIsLazy },
    { "v_lbrFile", v_lbrFile },
    { "v_lbrChange", v_lbrChange },
    { "v_lazyCopyRev", v_lazyCopyRev },
    { "v_lazyCopyFile", v_lazyCopyFile },
    { "v_language", v_language },
    { "v_keywords", v_keywords },
    { "v_key", v_key },
    { "v_jsonData", v_jsonData },
    { "v_json", v_json },
    { "v_journal", v_journal },
    { "v_jnlBatchSize", v_jnlBatchSize },
    { "v_jobstat", v_jobstat },
    { "v_job", v_job },
    { "v_journalcopyFlags", v_journalcopyFlags },
    { "v_isTask", v_isTask },
    { "v_isSparse", v_isSparse },
    { "v_isMapped", v_isMapped },
    { "v_isgroup", v_isgroup },
    { "v_ipv6Address", v_ipv6Address },
    { "v_ipv4Address", v_ipv4Address },
    { "v_interface", v_interface },
    { "v_initroot", v_initroot },
    { "v_ignore", v_ignore },
    { "v_idToken", v_idToken },
    { "v_how", v_how },
    { "v_host", v_host },
    { "v_himark", v_himark },
    { "v_hidden", v_hidden },
    { "v_headType", v_headType },
    { "v_headTime", v_headTime },
    { "v_headRev", v_headRev },
    { "v_headModTime", v_headModTime },
    { "v_headContent", v_headContent },
    { "v_headCharset", v_headCharset },
    { "v_headChange", v_headChange },
    { "v_headAction", v_headAction },
    { "v_haveRev", v_haveRev },
    { "v_hashType", v_hashType },
    { "v_hash", v_hash },
    { "v_handle", v_handle },
    { "v_func2ext", v_func2ext },
    { "v_func2", v_func2 },
    { "v_func", v_func },
    { "v_fseq", v_fseq },
    { "v_fromStream", v_fromStream },
    { "v_fromRev", v_fromRev },
    { "v_fromLbrType", v_fromLbrType },
    { "v_fromLbrRev", v_fromLbrRev },
    { "v_fromLbrPath", v_fromLbrPath },
    { "v_fromLbrFile", v_fromLbrFile },
    { "v_fromFile", v_fromFile },
    { "v_forwardedBy", v_forwardedBy },
    { "v_forceTypeBits", v_forceTypeBits },
    { "v_forceType", v_forceType },
    { "v_fmt", v_fmt },
    { "v_flushHard", v_flushHard },
    { "v_filter", v_filter },
    { "v_file", v_file },
    { "v_fileType", v_fileType },
    { "v_fileSize", v_fileSize },
    { "v_fileNum", v_fileNum },
    { "v_fileCount", v_fileCount },
    { "v_field", v_field },
    { "v_fatal", v_fatal },
    { "v_false", v_false },
    { "v_failoverSeen", v_failoverSeen },
    { "v_extraTagType", v_extraTagType },
    { "v_extraTag", v_extraTag },
    { "v_externalAuth", v_externalAuth },
    { "v_extensionsEnabled", v_extensionsEnabled },
    { "v_expandAndmaps", v_expandAndmaps },
    { "v_executable", v_executable },
    { "v_erev", v_erev },
    { "v_endToRev", v_endToRev },
    { "v_endToChange", v_endToChange },
    { "v_endFromRev", v_endFromRev },
    { "v_emailVerified", v_emailVerified },
    { "v_email", v_email },
    { "v_endFromChange", v_endFromChange },
    { "v_enableStreams", v_enableStreams },
    { "v_enableGraph", v_enableGraph },
    { "v_effectiveComponentType", v_effectiveComponentType },
    { "v_disabled", v_disabled },
    { "v_dir", v_dir },
    { "v_digestType", v_digestType },
    { "v_digest", v_digest },
    { "v_diffFlags", v_diffFlags },
    { "v_dhash", v_dhash },
    { "v_desc", v_desc },
    { "v_depotTime", v_depotTime },
    { "v_depotRev", v_depotRev },
    { "v_depotChange", v_depotChange },
    { "v_decline", v_decline },
    { "v_dbstat", v_dbstat },
    { "v_deltaTransferFallbackTime", v_deltaTransferFallbackTime },
    { "v_deltaTransferFallback", v_deltaTransferFallback },
    { "v_deltaStats", v_deltaStats },
    { "v_date", v_date },
    { "v_dataSize", v_dataSize },
    { "v_datasetID", v_datasetID },
    { "v_data2", v_data2 },
    { "v_data", v_data },
    { "v_daddr", v_daddr },
    { "v_cwd", v_cwd },
    { "v_current", v_current },
    { "v_cumulative", v_cumulative },
    { "v_compression", v_compression },
    { "v_counter", v_counter },
    { "v_count", v_count },
    { "v_costThreshold", v_costThreshold },
    { "v_copied", v_copied },
    { "v_conflict", v_conflict },
    { "v_confirm", v_confirm },
    { "v_configurables", v_configurables },
    { "v_configurableValue", v_configurableValue },
    { "v_configurableName", v_configurableName },
    { "v_componentDir", v_componentDir },
    { "v_compCksum", v_compCksum },
    { "v_compare", v_compare },
    { "v_committerDate", v_committerDate },
    { "v_committerEmail", v_committerEmail },
    { "v_committer", v_committer },
    { "v_commits", v_commits },
    { "v_commit", v_commit },
    { "v_commandGroup", v_commandGroup },
    { "v_code", v_code },
    { "v_cmpfile", v_cmpfile },
    { "v_client", v_client },
    { "v_clientStream", v_clientStream },
    { "v_clientStatsFunc", v_clientStatsFunc },
    { "v_clientRoot", v_clientRoot },
    { "v_clientName", v_clientName },
    { "v_clientHost", v_clientHost },
    { "v_clientFile", v_clientFile },
    { "v_clientDepotRev", v_clientDepotRev },
    { "v_clientDepotFile", v_clientDepotFile },
    { "v_clientCwd", v_clientCwd },
    { "v_clientCase", v_clientCase },
    { "v_clientAddress", v_clientAddress },
    { "v_chunkToken", v_chunkToken },
    { "v_chunkMapWrite", v_chunkMapWrite },
    { "v_chunkWrite", v_chunkWrite },
    { "v_chunkMapHandle", v_chunkMapHandle },
    { "v_chunkMap", v_chunkMap },
    { "v_chunking", v_chunking },
    { "v_chmod", v_chmod },
    { "v_checkLinksN", v_checkLinksN },
    { "v_checkLinks", v_checkLinks },
    { "v_checkpoint", v_checkpoint },
    { "v_checkFile", v_checkFile },
    { "v_check", v_check },
    { "v_charset", v_charset },
    { "v_changeView", v_changeView },
    { "v_changeType", v_changeType },
    { "v_changeServer", v_changeServer },
    { "v_changeImportedBy", v_changeImportedBy },
    { "v_changeIdentity", v_changeIdentity },
    { "v_change2", v_change2 },
    { "v_change", v_change },
    { "v_caseHandling", v_caseHandling },
    { "v_calculateDigest", v_calculateDigest },
    { "v_caddr", v_caddr },
    { "v_archiveFile", v_archiveFile },
    { "v_bytesBehind", v_bytesBehind },
    { "v_broker", v_broker },
    { "v_branch", v_branch },
    { "v_blockFinal", v_blockFinal },
    { "v_blockCount", v_blockCount },
    { "v_blob", v_blob },
    { "v_bits", v_bits },
    { "v_behindJnls", v_behindJnls },
    { "v_behindBytes", v_behindBytes },
    { "v_baseName", v_baseName },
    { "v_badAlloc", v_badAlloc },
    { "v_autoTune", v_autoTune },
    { "v_autoLogin", v_autoLogin },
    { "v_authServer", v_authServer },
    { "v_attrStorage", v_attrStorage },
    { "v_attrName", v_attrName },
    { "v_attr", v_attr },
    { "v_attack", v_attack },
    { "v_associatedChange", v_associatedChange },
    { "v_andmap", v_andmap },
    { "v_appliedPos", v_appliedPos },
    { "v_appliedJnl", v_appliedJnl },
    { "v_app", v_app },
    { "v_api", v_api },
    { "v_altSyncVersion", v_altSyncVersion },
    { "v_altSyncVars", v_altSyncVars },
    { "v_altSyncResults", v_altSyncResults },
    { "v_altSyncProtocol", v_altSyncProtocol },
    { "v_altSyncMaxBatchBytes", v_altSyncMaxBatchBytes },
    { "v_altSyncHydratedHot", v_altSyncHydratedHot },
    { "v_altSyncHotFile", v_altSyncHotFile },
    { "v_altSync", v_altSync },
    { "v_agentProgram", v_agentProgram },
    { "v_added", v_added },
    { "v_add", v_add },
    { "v_action", v_action },
    { "v_actionOwner", v_actionOwner },
    { "v_accessToken", v_accessToken },
    { "v_roamMigrate", v_roamMigrate },
    { "v_author", v_author },
    { "v_tagJnl", v_tagJnl },
    { "v_permmax", v_permmax },
    { "v_maxMem", v_maxMem },
    { "v_leof_sequence", v_leof_sequence },
    { "v_leof_num", v_leof_num },
    { "v_lbrReplication", v_lbrReplication },
    { "v_digestTypeSHA256", v_digestTypeSHA256 },
    { "v_digestTypeGitBinary", v_digestTypeGitBinary },
    { "v_digestTypeGitText", v_digestTypeGitText },
    { "v_digestTypeMD5", v_digestTypeMD5 },
    { "v_descKey", v_descKey },
    { "v_laddr", v_laddr },
    { "v_commitAuthorEmail", v_commitAuthorEmail },
    { "v_commitAuthor", v_commitAuthor },
    { nullptr, nullptr },
};
