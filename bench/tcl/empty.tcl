# An empty script: start-up and shut-down only.
