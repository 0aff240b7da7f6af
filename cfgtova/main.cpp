// Program entry: until the form exists the utility only starts and ends.
int main() { return 0; }
