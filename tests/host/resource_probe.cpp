// An executable that carries the host's resources, for the tests to read them from the file.
int main() {
    return 0;
}
