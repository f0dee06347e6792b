Placeholder signature of libFerovaneClient.dll (sample package).
