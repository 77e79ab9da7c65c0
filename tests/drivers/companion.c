/* A DLL that a test driver imports: the value it gives tells which copy of it
 * was loaded, the one beside the driver (1) or one planted elsewhere (0). */

__declspec(dllexport) int companion_value(void)
{
    return COMPANION_VALUE;
}
