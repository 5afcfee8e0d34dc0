/*
 * Defines the four messages of the trust command, from its long help and its short usage line to
 * two refusals, and the table that lists them. None of the texts takes a value. The options appear
 * both in the help and in the usage text, so a changed option has to be changed in the two places.
 */
#include "msgs/msgclientlocal.h"

// One message a line, as the catalog reads.
// clang-format off

const ErrorId MsgClientLocal::trustHelp = { 0x10002800, "\n"
        "\ttrust -- Establish trust of an SSL connection\n"
        "\n"
        "\tz9 trust [ -l -y -n -d -f -r -i <fingerprint> ]\n"
        "\n"
        "\tEstablish trust of an SSL connection.  This client command manages\n"
        "\tthe z9 trust file.  This file contains fingerprints of the keys\n"
        "\treceived on ssl connections.  When an SSL connection is made, this\n"
        "\tfile is examined to determine if the SSL connection has been used\n"
        "\tbefore and if the key is the same as a previously seen key for that\n"
        "\tconnection.  Establishing trust with a connection prevents undetected\n"
        "\tcommunication interception (man-in-the-middle) attacks.\n"
        "\n"
        "\tMost options are mutually exclusive.  Only the -r and -f options\n"
        "\tcan be combined with the others.\n"
        "\n"
        "\tThe -l flag lists existing known fingerprints.\n"
        "\n"
        "\tWithout options, this command will make a connection to a server\n"
        "\tand examine the key if present, if one cannot be found this command\n"
        "\twill show a fingerprint and ask if this connection should be trusted.\n"
        "\tIf a fingerprint exists and does not match, an error that a possible\n"
        "\tsecurity problems exists will be displayed.\n"
        "\n"
        "\tThe -y flag will cause prompts to be automatically accepted.\n"
        "\n"
        "\tThe -n flag will cause prompts to be automatically refused.\n"
        "\n"
        "\tThe -d flag will remove an existing trusted fingerprint.\n"
        "\n"
        "\tThe -f flag will force the replacement of a mismatched fingerprint.\n"
        "\n"
        "\tThe -i flag will allow a specific fingerprint to be installed.\n"
        "\n"
        "\tThe -r flag specifies that a replacement fingerprint is to be\n"
        "\taffected.  Replacement fingerprints can be used in anticipation\n"
        "\tof a server replacing its key.  If a replacement fingerprint\n"
        "\texists for a connection and the primary fingerprint does not match\n"
        "\twhile the replacement fingerprint does, the replacement fingerprint\n"
        "\twill replace the primary.  This flag can be combined with -l, -i,\n"
        "\tor -d.\n" };
// The codes end in 2800 to 2803 while the members stand in the order of their names: this one is
// second in the table but has the last code. The place in the table therefore says nothing about
// the code.
const ErrorId MsgClientLocal::trustNoSelfSigned = { 0x40002803, "Cannot trust self-signed certificate by hostname!" };
const ErrorId MsgClientLocal::trustNotSSL = { 0x10002802, "Only SSL connections require trust" };
// The five flags named as exclusive fit the rule in trustHelp, where only -r and -f may be
// combined with others. One literal holds three lines, the last two indented by a tab.
const ErrorId MsgClientLocal::trustUsage = { 0x30002801, "z9 [ -p port ] trust [ -y -n -d -l -f -r -i <fingerprint> ]\n\tOnly one of -y -n -d -l -i is allowed.\n\tUse z9 trust -h for detailed help.\n" };

// Ends with nullptr as the stop mark for a walk, so a further entry has to go in front of it.
const ErrorId* const MsgClientLocal::All[] = {
    &trustHelp,
    &trustNoSelfSigned,
    &trustNotSSL,
    &trustUsage,
    nullptr,
};
