// Imports a function from quillfernmissing.dll, which no prefix holds: Wine's loader refuses to
// start it and names the missing library in its log.
#include <stdio.h>

__declspec(dllimport) int quillfern_missing_function(void);

int main(void)
{
    printf("%d\n", quillfern_missing_function());
    return 0;
}
