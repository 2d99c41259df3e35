// The console dialog's texts on standard output, exactly as the bridge
// prints them, for tests of the whole program.
#ifndef TESTS_HARNESS_DIALOG_TEXTS_H_
#define TESTS_HARNESS_DIALOG_TEXTS_H_

// The name and port prompts end without a newline, so each one runs straight into the next text on
// standard output.
inline const char kServerPrompts[] =
    "VRD go-communication test\n"
    "****** NNGS Server Configuration ******\n"
    "Please input NNGS Server Name ---"
    "Please input NNGS Port Number(Default:9696) ---"
    "Please input your account of NNGS.\n";
inline const char kStylePrompts[] =
    "\n****** NNGS Match Configuration ******\n"
    "Please chose match style.\n"
    "1: COM PORT PROGRAM is BLACK and NNGS opponent is WHITE\n"
    "   (I log in the NNGS and send the match request)\n"
    "2: COM PORT PROGRAM is WHITE and NNGS opponent is BLACK\n"
    "   (I log in the NNGS and wait for the match request)\n";
// The questions that follow the style prompts in style 1, the style in which the bridge sends the
// match request.
inline const char kRequestPrompts[] =
    "Please input Opponent User Name of NNGS\n"
    "Please input the Time.(Default: 40)\n"
    "Please input Byo-Yomi.(Default: 0)\n";
// Ends with ": " and no newline, so the number that is typed follows on the same line.
inline const char kComPrompts[] =
    "****** COM PORT Configuration ******\n"
    "Please input the number of COM PORT: ";
// Style 2: the program is set up as white, and Enter is pressed after it starts communicating.
inline const char kStartWhite[] =
    "Initializing com port....OK\n\n"
    "****** Communication Start with COM PORT Program ******\n"
    "Please set up the COM PORT program as WHITE\n"
    "After the program starts communication, please hit Enter key!\n";
// Style 1: the program is set up as black, and Enter is pressed before it starts.
inline const char kStartBlack[] =
    "Initializing com port....OK\n\n"
    "****** Communication Start with COM PORT Program ******\n"
    "Please set up the COM PORT program as BLACK\n"
    "After you hit Enter key, please let the program start communication!\n";
inline const char kGameStarts[] = "Communication with the COM PORT program starts!\n";

#endif  // TESTS_HARNESS_DIALOG_TEXTS_H_
